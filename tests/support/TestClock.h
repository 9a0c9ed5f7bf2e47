#pragma once

#include "common/Clock.h"

namespace marovane::test {

// A clock the test sets by hand. The uptime reads `uptimeMs`, or, with `uptimeFollowsTime`, moves
// with the time (1 s of time is 1 s of uptime), so that live forecasts get new seeds.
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

    qint64 seconds;
    qint32 uptimeMs;
    bool uptimeFollowsTime = false;
};

} // namespace marovane::test
