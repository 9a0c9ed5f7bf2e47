#pragma once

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
};

class SystemClock : public Clock
{
public:
    qint64 now() const override;
    qint32 uptime() const override;

    static const SystemClock &instance();
};

} // namespace marovane
