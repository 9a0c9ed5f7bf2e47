// What the client reads of the service's time: the Date headers of a run of answers, and the newest
// and the upcoming draw time of a "newestdraw" reply, from which it chooses the zone of the draw
// times and counts down. Input: Date headers one a line (one answer a second), the newest draw time
// and the upcoming draw time, cut by "\n~~~\n" lines.

#include "FuzzSupport.h"

#include "common/HttpDate.h"
#include "session/DrawSource.h"
#include "session/DrawTimeZone.h"
#include "session/DrawWatcher.h"
#include "session/ServiceClock.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <algorithm>

#include <optional>

namespace {

using namespace marovane;

// A machine clock that the run moves on by hand.
class SteppingClock final : public Clock
{
public:
    qint64 now() const override { return ms / 1000; }
    qint32 uptime() const override { return 123456; }
    qint64 nowMs() const override { return ms; }
    qint64 monotonicMs() const override { return ms; }
    QTimeZone zone() const override { return machineZone; }

    qint64 ms = 1709258700000;
    QTimeZone machineZone;
};

// A service whose newest draw has the two times of the input.
class TimesSource final : public DrawSource
{
public:
    TimesSource(QString newest, QString upcoming)
        : items {QStringLiteral("1"), QStringLiteral("500"), std::move(newest),
            QStringLiteral("01,02,03,04,05,06,07,08,09,10"), QStringLiteral("0"), QStringLiteral("2"),
            QStringLiteral("501"), std::move(upcoming)}
    {
    }
    QCoro::Task<QString> readNewestIssue() override { co_return QStringLiteral("500"); }
    QCoro::Task<bool> newestDraw(QStringList &out) override
    {
        out = items;
        co_return true;
    }
    QCoro::Task<bool> selectDraws(int, TextTable &) override { co_return false; }
    QString lastError() const override { return {}; }

private:
    QStringList items;
};

// The zone the draw times must be taken in, found the long way: the machine's zone when the
// service's present lies between the two draw times read in it, else the one offset of the
// 15-minute grid from -12 h to +14 h that puts it there, each offset tried by itself with the draw
// times read through a zone of that offset; where none or several fit, a fresh zone stays the
// machine's. Between means: after the newest draw and before the upcoming one, each side widened by
// half of what the two draws lie less than 15 minutes apart. Returns the offset, or nothing for the
// machine's zone.
std::optional<int> zoneByBruteForce(
    const QString &newestText, const QString &upcomingText, qint64 now, const QTimeZone &machineZone)
{
    const QDateTime newest = DrawTimeZone::readText(newestText);
    const QDateTime upcoming = DrawTimeZone::readText(upcomingText);
    if (!newest.isValid() || !upcoming.isValid())
        return std::nullopt;
    const auto between = [now](qint64 from, qint64 to) {
        if (to <= from)
            return false;
        const double slack = std::max<double>(0, 15 * 60 - double(to - from)) / 2;
        return double(now - from) >= -slack && double(to - now) > -slack;
    };
    const auto in = [](const QDateTime &face, const QTimeZone &zone) {
        return zone.isValid() ? QDateTime(face.date(), face.time(), zone).toSecsSinceEpoch()
                              : QDateTime(face.date(), face.time(), Qt::LocalTime).toSecsSinceEpoch();
    };
    if (between(in(newest, machineZone), in(upcoming, machineZone)))
        return std::nullopt;
    QList<int> fitting;
    for (int minutes = -12 * 60; minutes <= 14 * 60; minutes += 15) {
        const QTimeZone zone(minutes * 60); // a fixed offset from UTC
        if (between(in(newest, zone), in(upcoming, zone)))
            fitting.append(minutes * 60);
    }
    if (fitting.size() == 1)
        return fitting.first();
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size);
    SteppingClock machine;
    ServiceClock service(machine);
    std::optional<qint64> previous; // the last date taken
    for (const QByteArray &header : parts.value(0).split('\n')) {
        machine.ms += 1000;
        const std::optional<qint64> date = parseHttpDate(header);
        if (!date)
            continue;
        // A date read back from its IMF-fixdate is the same date.
        const QByteArray written = formatHttpDate(*date);
        MAROVANE_FUZZ_CHECK(parseHttpDate(written) == date, header + "\n" + written);
        const bool knownBefore = service.known();
        const qint64 before = service.nowMs();
        service.addDate(*date, 30);
        const qint64 after = service.nowMs();
        if (*date < ServiceClock::earliestDate || *date >= ServiceClock::latestDate) {
            MAROVANE_FUZZ_CHECK(service.known() == knownBefore && after == before, header);
            continue;
        }
        if (!knownBefore) {
            MAROVANE_FUZZ_CHECK(std::abs(service.now() - *date) <= 1, header);
        } else if (std::abs(after - before) > 2000) {
            // The kept time moves only on two answers that agree: this one and the one before.
            MAROVANE_FUZZ_CHECK(previous && std::abs((*date - *previous) * 1000 - 1000) <= 2000, header);
        }
        previous = date;
    }

    const QString newest = QString::fromUtf8(parts.value(1));
    const QString upcoming = QString::fromUtf8(parts.value(2));
    static const QTimeZone zones[] = {QTimeZone("UTC"), QTimeZone("Asia/Kolkata"), QTimeZone()};
    for (const QTimeZone &machineZone : zones) {
        DrawTimeZone zone;
        zone.fit(newest, upcoming, service.now(), machineZone);
        MAROVANE_FUZZ_CHECK(zone.isMachineZone()
                || (zone.offsetSeconds() % DrawTimeZone::offsetStep == 0
                    && zone.offsetSeconds() >= DrawTimeZone::lowestOffset
                    && zone.offsetSeconds() <= DrawTimeZone::highestOffset),
            parts.value(1) + "\n" + parts.value(2));
        // The zone chosen is the one the long way finds.
        const std::optional<int> expected = zoneByBruteForce(newest, upcoming, service.now(), machineZone);
        MAROVANE_FUZZ_CHECK(zone.isMachineZone() == !expected.has_value()
                && (zone.isMachineZone() || zone.offsetSeconds() == *expected),
            parts.value(1) + "\n" + parts.value(2) + "\nexpected "
                + (expected ? QByteArray::number(*expected) : QByteArray("the machine's zone")));
        // A text that cannot be read is a time long past, so the client polls rather than waits.
        if (!DrawTimeZone::readText(upcoming).isValid())
            MAROVANE_FUZZ_CHECK(zone.toUnix(upcoming, machineZone) == 0, parts.value(2));

        // Whatever the times, the countdown never runs past the longest wait, and polls resume.
        machine.machineZone = machineZone;
        TimesSource source(newest, upcoming);
        DrawWatcher watcher(source, service);
        DrawPair pair;
        // The source answers at once: the poll is over when it returns.
        if (!QCoro::waitFor(watcher.poll(pair)))
            continue;
        const qint64 left = watcher.secondsLeft();
        MAROVANE_FUZZ_CHECK(left <= DrawWatcher::longestWait + DrawWatcher::countdownSlack, parts.value(2));
        MAROVANE_FUZZ_CHECK(watcher.countdownText() == DrawWatcher::formatCountdown(left), parts.value(2));
        const qint64 start = machine.ms;
        machine.ms += (DrawWatcher::longestWait + DrawWatcher::countdownSlack + 1) * 1000;
        MAROVANE_FUZZ_CHECK(watcher.secondsLeft() < 0, parts.value(2));
        machine.ms = start;
    }
    return 0;
}
