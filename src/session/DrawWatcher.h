#pragma once

#include "DrawTimeZone.h"
#include "draws/DrawRecord.h"

#include <QString>

#include <QCoroTask>

namespace marovane {

class DrawSource;
class ServiceClock;

// Counts down to the next scheduled draw and, once that time has passed, asks the service for
// the newest draw, at most once every 6 seconds, until one with a new issue number arrives. It
// counts on the service's clock and reads draw times in the service's zone, so that a machine in
// another zone, or with its clock wrong, still takes every draw on time.
//
// Nothing the service sends stops the polls for good: a countdown longer than the spacing of the
// last two draws (at most a day) is not believed, nor one still running when that spacing has
// passed since the last new draw; the draw is then taken to be due.
class DrawWatcher
{
public:
    DrawWatcher(DrawSource &source, const ServiceClock &clock);

    // True when a draw with a new issue number has been accepted; `target` then holds it. A
    // coroutine: while it waits for the service pollBusy() is true and every other poll ends at once
    // with false, so the service gets one poll at a time.
    QCoro::Task<bool> poll(DrawPair &target);
    // The time left until the next draw, or an empty text once it is due.
    QString countdownText() const;
    // Milliseconds until the countdown text changes; 0 once the draw is due.
    qint64 msUntilCountdownChanges() const;
    // The whole seconds left until the next draw; -1 once it is due.
    qint64 secondsLeft() const;
    // "mm：ss" with at least two digits each (full-width colon); empty for a negative value.
    static QString formatCountdown(qint64 seconds);
    // Ask the service for the newest draw and fill `target`; false leaves it unchanged.
    QCoro::Task<bool> fetchNewest(DrawPair &target);

    // A draw time text (local "yyyy-MM-dd HH:mm:ss"; "/" between the date parts and one-digit
    // fields are accepted too) as Unix seconds in the process's local time; 0, a time long past,
    // when it cannot be read.
    static qint64 drawTimeToUnix(const QString &text);

    const DrawPair &knownDraw() const { return known; }
    qint64 nextDrawTime() const { return nextTime; }
    const DrawTimeZone &drawZone() const { return zone; }
    bool pollBusy() const { return busy; }
    qint64 lastPollTime() const { return lastPoll; }

    static constexpr qint64 pollSpacing = 6;
    // The longest wait for a draw that the service's schedule may announce, in seconds.
    static constexpr qint64 longestWait = 24 * 3600;
    // What a countdown may run over the spacing of the draws: the service's clock read late.
    static constexpr qint64 countdownSlack = 60;

private:
    DrawSource &source;
    const ServiceClock &clock;
    DrawPair known;
    qint64 nextTime = 0;
    bool busy = false;
    qint64 lastPoll = 0;
    // The spacing of polls is kept on the monotonic clock: a step of the time of day neither
    // blocks polling nor lets polls crowd.
    qint64 lastPollMonotonic = 0;
    bool polled = false;
    // The spacing of the newest and the upcoming draw, in seconds, and when the newest was taken
    // (monotonic milliseconds).
    qint64 spacing = longestWait;
    qint64 drawTakenMonotonic = 0;
    bool drawTaken = false;
    DrawTimeZone zone;
};

} // namespace marovane
