/*
 * Decides when to ask the draw source for the newest draw and how long the countdown to it runs.
 * poll() passes three gates (no poll under way, the poll spacing elapsed on the monotonic clock, a
 * countdown of -1), compares the newest issue with the known one, and only then fetches the draw
 * in full. An accepted draw refits the zone and sets nextTime and spacing, which secondsLeft() and
 * the countdown text read afterwards. Times of day come from the service clock; poll spacing and a
 * draw's age use the machine's monotonic clock.
 */
#include "DrawWatcher.h"

#include "DrawLog.h"
#include "DrawSource.h"
#include "ServiceClock.h"
#include "common/Clock.h"

#include <algorithm>

namespace marovane {

namespace {

// Clears a flag on every way out of a poll, so a failed call can never leave polling blocked.
class BusyScope
{
public:
    explicit BusyScope(bool &flag)
        : flag(flag)
    {
        flag = true;
    }
    ~BusyScope() { flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &flag;
};

} // namespace

DrawWatcher::DrawWatcher(DrawSource &source, const ServiceClock &clock)
    : source(source)
    , clock(clock)
{
}

bool DrawWatcher::poll(DrawPair &target)
{
    if (busy)
        return false;
    const Clock &machine = clock.machine();
    // The first poll always passes because polled is false; after a poll at monotonic 10 000 ms,
    // the next is refused until 16 000 ms.
    if (polled && machine.monotonicMs() - lastPollMonotonic < pollSpacing * 1000)
        return false;
    // A countdown still running means the draw is not yet due.
    if (secondsLeft() >= 0)
        return false;
    // Stamped before the call, so the spacing holds even when this poll ends early.
    lastPoll = clock.now();
    lastPollMonotonic = machine.monotonicMs();
    polled = true;
    {
        BusyScope scope(busy);
        const QString newestIssue = source.readNewestIssue();
        if (newestIssue.isEmpty())
            qCInfo(lcDraws) << "poll: the newest issue number could not be read";
        // Only the last three characters of the issue are compared; a match means nothing new, and
        // no full fetch follows.
        if (newestIssue.right(3) == known.latest.issue)
            return false;
        if (!fetchNewest(target)) {
            qCInfo(lcDraws) << "poll: no newest draw from the service";
            return false;
        }
    }
    // Restamped after the answer, so the next poll waits its 6 seconds from the answer rather than
    // from the request.
    lastPoll = clock.now();
    lastPollMonotonic = machine.monotonicMs();
    if (target.latest.issue == known.latest.issue)
        return false;
    known = target;
    zone.fit(known.latest.drawTime, known.upcoming.drawTime, lastPoll, machine.zone());
    nextTime = zone.toUnix(known.upcoming.drawTime, machine.zone());
    // Example: latest 12:00:00 and upcoming 12:05:00 give a spacing of 300; a longer gap is cut to
    // 86 400 and a negative one to 0.
    spacing
        = std::clamp<qint64>(nextTime - zone.toUnix(known.latest.drawTime, machine.zone()), 0, longestWait);
    drawTakenMonotonic = machine.monotonicMs();
    drawTaken = true;
    return true;
}

qint64 DrawWatcher::secondsLeft() const
{
    const qint64 left = nextTime - clock.now();
    // With a spacing of 300, a countdown of 400 is above 360 and is not believed, so the draw
    // counts as due.
    if (left < 0 || left > spacing + countdownSlack)
        return -1;
    // However the service's clock reads, a draw is due once its spacing has passed on ours.
    if (drawTaken && clock.machine().monotonicMs() - drawTakenMonotonic > (spacing + countdownSlack) * 1000) {
        return -1;
    }
    return left;
}

QString DrawWatcher::countdownText() const
{
    return formatCountdown(secondsLeft());
}

qint64 DrawWatcher::msUntilCountdownChanges() const
{
    const qint64 nowMs = clock.nowMs();
    if (secondsLeft() < 0)
        return 0;
    // The text changes as the service's clock enters its next second.
    return 1000 - (nowMs % 1000 + 1000) % 1000;
}

QString DrawWatcher::formatCountdown(qint64 seconds)
{
    if (seconds < 0)
        return {};
    const auto twoDigits = [](qint64 value) {
        return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
    };
    // Example: 125 seconds gives "02：05"; minutes are not capped at 59, so 6 000 seconds gives
    // "100：00".
    return twoDigits(seconds / 60) + QStringLiteral("：") + twoDigits(seconds % 60);
}

bool DrawWatcher::fetchNewest(DrawPair &target)
{
    QStringList items;
    if (!source.newestDraw(items))
        return false;
    return target.fillFromItems(items);
}

qint64 DrawWatcher::drawTimeToUnix(const QString &text)
{
    // A fresh DrawTimeZone is used, so the result does not depend on the zone fitted to the draws
    // seen.
    return DrawTimeZone().toUnix(text, QTimeZone());
}

} // namespace marovane
