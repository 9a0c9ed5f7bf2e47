#include "ServiceClock.h"

#include "DrawLog.h"
#include "common/Clock.h"

#include <algorithm>

namespace marovane {

ServiceClock::ServiceClock(const Clock &machine)
    : machineClock(machine)
{
}

void ServiceClock::addDate(qint64 serviceSeconds, qint64 roundTripMs)
{
    const qint64 received = machineClock.monotonicMs();
    const qint64 sent = received - std::max<qint64>(0, roundTripMs);
    // The service read its clock somewhere between our sending and our receiving, and the date
    // it wrote is that reading cut to the second.
    const qint64 newLow = serviceSeconds * 1000 - received;
    const qint64 newHigh = serviceSeconds * 1000 + 1000 - sent;
    if (haveBounds) {
        const qint64 drift = std::max<qint64>(0, received - boundsAt) * driftPpm / 1000000 + 1;
        const qint64 keptLow = std::max(low - drift, newLow);
        const qint64 keptHigh = std::min(high + drift, newHigh);
        if (keptLow < keptHigh) {
            low = keptLow;
            high = keptHigh;
            boundsAt = received;
            return;
        }
        qCInfo(lcDraws) << "the service's clock moved by about" << (newLow + newHigh - low - high) / 2000
                        << "s; following it";
    }
    low = newLow;
    high = newHigh;
    boundsAt = received;
    haveBounds = true;
}

qint64 ServiceClock::nowMs() const
{
    if (!haveBounds)
        return machineClock.nowMs();
    return machineClock.monotonicMs() + low + (high - low) / 2;
}

qint64 ServiceClock::now() const
{
    const qint64 ms = nowMs();
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

} // namespace marovane
