#include "SumWordRule.h"

#include "common/TextUtil.h"

namespace marovane {

bool SumWordRule::configure(qint32 startPlace, qint32 placeCount, const QString &name)
{
    startPlace_ = startPlace;
    placeCount_ = placeCount;
    setName(name);
    return forecastable();
}

bool SumWordRule::forecastable() const
{
    return placesInRange(startPlace_, placeCount_);
}

bool SumWordRule::valueOf(const QStringList &numbers, qint64 &value) const
{
    // Summed in 64 bits, so that no text of the list can make the sum overflow.
    value = 0;
    for (qint32 i = 0; i < placeCount_; ++i) {
        const QString drawn = numberAt(numbers, startPlace_ + i);
        if (drawn.isEmpty())
            return false;
        value += wholeNumber(drawn);
    }
    return true;
}

} // namespace marovane
