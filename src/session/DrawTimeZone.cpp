/*
 * Works out which UTC offset the service's zoneless draw times are written in. fit() tries the
 * machine's zone first, then every 15-minute offset. It keeps an offset only when that offset
 * alone places the service's present between the newest and the upcoming draw. toUnix() then
 * converts a draw time with the choice held in machine and offset.
 */
#include "DrawTimeZone.h"

#include "DrawLog.h"

#include <QRegularExpression>

#include <optional>

namespace marovane {

namespace {

qint64 inMachineZone(const QDateTime &face, const QTimeZone &machineZone)
{
    // The face value is read again as wall-clock time in the given zone, or in local time when the
    // zone is invalid.
    if (machineZone.isValid())
        return QDateTime(face.date(), face.time(), machineZone).toSecsSinceEpoch();
    return QDateTime(face.date(), face.time(), Qt::LocalTime).toSecsSinceEpoch();
}

// Whether `now` lies between `newest` and `upcoming`. The two draws are a few minutes apart while
// the zones are 15 minutes apart: each side gets half the difference as slack, so that a draw the
// service publishes late, a poll made late or a clock some minutes wrong still fits, and exactly
// one offset fits whenever the draws are less than 15 minutes apart.
bool fits(qint64 newest, qint64 upcoming, qint64 now)
{
    const qint64 width = upcoming - newest;
    if (width <= 0)
        return false;
    // Example: draws 300 s apart give twiceSlack 600, so now fits from newest - 300 up to, but not
    // including, upcoming + 300. That window is 900 s wide and the candidates are 900 s apart, so
    // their windows tile without overlap.
    const qint64 twiceSlack = std::max<qint64>(0, DrawTimeZone::offsetStep - width);
    return 2 * (now - newest) >= -twiceSlack && 2 * (upcoming - now) > -twiceSlack;
}

QString describeOffset(int seconds)
{
    // Example: -16200 gives "UTC-04:30".
    const int magnitude = std::abs(seconds);
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? u'-' : u'+')
        .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QDateTime DrawTimeZone::readText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Missing seconds are captured as empty text, which toInt() turns into 0.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    // UTC keeps the face value as written, so subtracting an offset from its seconds needs no zone
    // arithmetic.
    return QDateTime(date, time, Qt::UTC);
}

qint64 DrawTimeZone::toUnix(const QString &text, const QTimeZone &machineZone) const
{
    const QDateTime face = readText(text);
    if (!face.isValid())
        return 0;
    if (machine)
        return inMachineZone(face, machineZone);
    // Example: a face of 08:00 with an offset of 28800 (UTC+08:00) is 00:00 UTC.
    return face.toSecsSinceEpoch() - offset;
}

void DrawTimeZone::fit(
    const QString &newestText, const QString &upcomingText, qint64 serviceNow, const QTimeZone &machineZone)
{
    const QDateTime newest = readText(newestText);
    const QDateTime upcoming = readText(upcomingText);
    if (!newest.isValid() || !upcoming.isValid()) {
        qCInfo(lcDraws) << "draw times" << newestText << upcomingText << "cannot be read; zone kept";
        return;
    }
    if (fits(inMachineZone(newest, machineZone), inMachineZone(upcoming, machineZone), serviceNow)) {
        if (!machine)
            qCInfo(lcDraws) << "draw times are in the machine's zone again";
        machine = true;
        return;
    }
    std::optional<int> found;
    int count = 0;
    // This tries offsets from -43200 to 50400 in steps of 900, 105 candidates in all.
    for (int candidate = lowestOffset; candidate <= highestOffset; candidate += offsetStep) {
        if (fits(
                newest.toSecsSinceEpoch() - candidate, upcoming.toSecsSinceEpoch() - candidate, serviceNow)) {
            found = candidate;
            ++count;
        }
    }
    // The machine flag is cleared only here, so a found offset stays in use until the machine's
    // zone fits again.
    if (count == 1) {
        if (machine || offset != *found)
            qCInfo(lcDraws).noquote() << "draw times are in " + describeOffset(*found);
        machine = false;
        offset = *found;
        return;
    }
    qCInfo(lcDraws).noquote() << QStringLiteral(
        "no single zone puts the service's present (%1) between draw times "
        "%2 and %3 (%4 fit); keeping %5")
                                     .arg(serviceNow)
                                     .arg(newestText, upcomingText)
                                     .arg(count)
                                     .arg(machine ? QStringLiteral("the machine's zone")
                                                  : describeOffset(offset));
}

} // namespace marovane
