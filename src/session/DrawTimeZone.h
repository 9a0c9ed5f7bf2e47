#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace marovane {

// The zone the service writes its draw times in. A draw time is a date and time without a zone
// ("2026-03-04 05:06:07"); the service means its own zone, which need not be the machine's. The
// service's present lies between its newest draw's time and the upcoming draw's time, and that
// picks the zone: the machine's own whenever it fits, else the one offset, a multiple of 15 minutes
// from -12 h to +14 h, that fits.
class DrawTimeZone
{
public:
    // The date and time of a draw time text ("-" or "/" between the date parts, one-digit fields,
    // seconds optional), as a UTC date-time of the same face value; invalid when it cannot be read.
    static QDateTime readText(const QString &text);

    // Unix seconds of a draw time text in this zone; 0, a time long past, when it cannot be read.
    // `machineZone` is the machine's zone (invalid: the process's local time).
    qint64 toUnix(const QString &text, const QTimeZone &machineZone) const;

    // Choose the zone from the newest draw's time and the upcoming draw's time, with the service's
    // present in Unix seconds. Where nothing fits, or several offsets do, the zone stays as it was.
    void fit(const QString &newestText, const QString &upcomingText, qint64 serviceNow,
        const QTimeZone &machineZone);

    bool isMachineZone() const { return machine; }
    // The offset from UTC in seconds, when not the machine's zone.
    int offsetSeconds() const { return offset; }

    static constexpr int offsetStep = 15 * 60;
    static constexpr int lowestOffset = -12 * 3600;
    static constexpr int highestOffset = 14 * 3600;

private:
    bool machine = true;
    int offset = 0;
};

} // namespace marovane
