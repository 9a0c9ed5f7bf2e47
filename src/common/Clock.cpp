#include "Clock.h"

#include <QDateTime>

#include <chrono>

namespace marovane {

qint64 SystemClock::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}

qint32 SystemClock::uptime() const
{
    // The monotonic clock counts from system start on the platforms we ship for.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return qint32(quint32(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(since).count())));
}

const SystemClock &SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

} // namespace marovane
