/*
 * Deep-copies a plan entry and derives a plan's seed base from its name.
 */
#include "PlanEntry.h"

#include "common/Gbk.h"

#include <QCryptographicHash>

namespace marovane {

PlanEntry::PlanEntry(const PlanEntry &other)
    : name(other.name)
    , rule(other.rule ? other.rule->clone() : nullptr)
    , seedBase(other.seedBase)
    , records(other.records)
    , layout(other.layout)
    , periods(other.periods)
{
}

PlanEntry &PlanEntry::operator=(const PlanEntry &other)
{
    if (this != &other) {
        // The copy is built first and then moved in, so if cloning the rule throws, this entry is
        // left as it was.
        PlanEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

qint32 seedBaseOf(const QString &name)
{
    const QByteArray digest = QCryptographicHash::hash(toGbk(name), QCryptographicHash::Md5);
    const auto byte = [&digest](int i) { return qint32(quint8(digest.at(i))); };
    // Three digest bytes form a 24-bit value, so the result is never negative and at most
    // 0xFFFFFF.
    return (byte(0) << 16) | (byte(1) << 8) | byte(2);
}

} // namespace marovane
