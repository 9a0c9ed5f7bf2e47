#pragma once

#include "common/Clock.h"

namespace marovane::test {

// A clock the test sets by hand. The uptime reads `uptimeMs`, or, with `uptimeFollowsTime`, moves
// with the time (1 s of time is 1 s of uptime), so that live forecasts get new seeds. The monotonic
// clock moves with `seconds` (and `extraMs` within a second) unless the time is stepped with step().
class TestClock final : public Clock
{
public:
    explicit TestClock(qint64 seconds = 0, qint32 uptimeMs = 0)
        : seconds(seconds)
        , uptimeMs(uptimeMs)
    {
    }
    qint64 now() const override { return seconds; }
    qint32 uptime() const override
    {
        return uptimeFollowsTime ? qint32(1000 + (seconds % 100000) * 1000) : uptimeMs;
    }
    qint64 nowMs() const override { return seconds * 1000 + extraMs; }
    qint64 monotonicMs() const override { return (seconds - stepped) * 1000 + extraMs; }
    QTimeZone zone() const override { return machineZone; }

    // Time passes: the time of day and the monotonic clock move together.
    void advanceMs(qint64 ms)
    {
        const qint64 total = extraMs + ms;
        seconds += total / 1000;
        extraMs = total % 1000;
    }
    // Somebody sets the time of day; the monotonic clock does not move.
    void step(qint64 delta)
    {
        seconds += delta;
        stepped += delta;
    }

    qint64 seconds;
    qint32 uptimeMs;
    bool uptimeFollowsTime = false;
    qint64 extraMs = 0; // within the current second, 0 to 999
    qint64 stepped = 0;
    QTimeZone machineZone; // invalid: the process's local time
};

} // namespace marovane::test
