#pragma once

#include "StoredDraw.h"
#include "common/Clock.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace marovane {

// A clock the test sets by hand.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 start)
        : seconds(start)
    {
    }
    qint64 now() const override { return seconds; }
    qint32 uptime() const override { return 0; }

    qint64 seconds;
};

// True when a numbers text is the ten numbers 01..10 in some order, each written with two digits.
inline bool isPermutation(const QString &numbers)
{
    QStringList parts = numbers.split(QLatin1Char(','));
    std::sort(parts.begin(), parts.end());
    return parts == QStringList {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
}

inline bool isDrawTimeText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return form.match(text).hasMatch();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace marovane
