#include "Clock.h"

#include <QDateTime>

#include <chrono>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

namespace marovane {

qint64 SystemClock::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint32 SystemClock::uptime() const
{
    // The monotonic clock counts from system start on the platforms we ship for.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return qint32(quint32(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(since).count())));
}

qint64 SystemClock::monotonicMs() const
{
#ifdef Q_OS_LINUX
    // CLOCK_MONOTONIC stands still while the machine sleeps; the boot-time clock goes on.
    timespec boot {};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) == 0)
        return qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
#endif
    // Elsewhere the steady clock (QueryPerformanceCounter on Windows) counts through a sleep.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

const SystemClock &SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

} // namespace marovane
