#include "Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace marovane {

qint64 SystemClock::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}

qint32 SystemClock::uptime() const
{
    // The monotonic clock counts from system start on the platforms we ship for.
    return qint32(quint32(quint64(QElapsedTimer::msecsSinceReference())));
}

const SystemClock &SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

} // namespace marovane
