#pragma once

#include <QTimeZone>
#include <QtGlobal>

namespace marovane {

// Where the program reads the time. Injected so that replays and tests are reproducible.
class Clock
{
public:
    virtual ~Clock() = default;
    // UTC time in whole Unix seconds.
    virtual qint64 now() const = 0;
    // Milliseconds since the system started, as a 32-bit signed integer (wraps).
    virtual qint32 uptime() const = 0;
    // UTC time in Unix milliseconds; now() is this cut to whole seconds.
    virtual qint64 nowMs() const { return now() * 1000; }
    // Milliseconds on a clock that nobody sets: it moves on steadily, through a suspend too, while
    // the time of day may be stepped (NTP, a hand change). Only differences mean anything.
    virtual qint64 monotonicMs() const { return now() * 1000; }
    // The machine's time zone; an invalid zone stands for the process's local time.
    virtual QTimeZone zone() const { return {}; }
};

class SystemClock : public Clock
{
public:
    qint64 now() const override;
    qint32 uptime() const override;
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;

    static const SystemClock &instance();
};

} // namespace marovane
