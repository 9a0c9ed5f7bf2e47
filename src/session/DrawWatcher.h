#pragma once

#include "draws/DrawRecord.h"

#include <QString>

namespace marovane {

class Clock;
class DrawSource;

// Counts down to the next scheduled draw and, once that time has passed, asks the service for
// the newest draw, at most once every 6 seconds, until one with a new issue number arrives.
class DrawWatcher
{
public:
    DrawWatcher(DrawSource &source, const Clock &clock);

    // True when a draw with a new issue number has been accepted; `target` then holds it.
    bool poll(DrawPair &target);
    // The time left until the next draw, or an empty text once it is due.
    QString countdownText() const;
    // "mm：ss" with at least two digits each (full-width colon); empty for a negative value.
    static QString formatCountdown(qint32 seconds);
    // Ask the service for the newest draw and fill `target`; false leaves it unchanged.
    bool fetchNewest(DrawPair &target);

    // A draw time text (local "yyyy-MM-dd HH:mm:ss"; "/" between the date parts and one-digit
    // fields are accepted too) as Unix seconds; 0, a time long past, when it cannot be read.
    static qint64 drawTimeToUnix(const QString &text);

    const DrawPair &knownDraw() const { return known; }
    qint64 nextDrawTime() const { return nextTime; }
    bool pollBusy() const { return busy; }
    qint64 lastPollTime() const { return lastPoll; }

    static constexpr qint64 pollSpacing = 6;

private:
    DrawSource &source;
    const Clock &clock;
    DrawPair known;
    qint64 nextTime = 0;
    bool busy = false;
    qint64 lastPoll = 0;
};

} // namespace marovane
