/*
 * Keeps the service's time as bounds on its offset from the machine's monotonic clock. addDate()
 * turns each dated answer into a bound and intersects it with the kept one. A bound that
 * contradicts the kept one is held as a pending step until a second answer agrees with it. nowMs()
 * and now() read the midpoint of the kept bounds.
 */
#include "ServiceClock.h"

#include "DrawLog.h"
#include "common/Clock.h"

#include <algorithm>

namespace marovane {

ServiceClock::ServiceClock(const Clock &machine)
    : machineClock(machine)
{
}

std::optional<ServiceClock::Bounds> ServiceClock::Bounds::meet(const Bounds &other) const
{
    // The older bounds widen by 100 ppm of the elapsed time plus 1 ms: after 60 000 ms that is 6 +
    // 1 = 7 ms on each side. If the other bound is older, no drift is added.
    const qint64 drift = std::max<qint64>(0, other.at - at) * driftPpm / 1000000 + 1;
    const Bounds both {std::max(low - drift, other.low), std::min(high + drift, other.high), other.at};
    if (both.low >= both.high)
        return std::nullopt;
    return both;
}

void ServiceClock::addDate(qint64 serviceSeconds, qint64 roundTripMs)
{
    if (serviceSeconds < earliestDate || serviceSeconds >= latestDate) {
        qCInfo(lcDraws) << "the service dated an answer" << serviceSeconds << "s after 1970; not taken";
        return;
    }
    const qint64 received = machineClock.monotonicMs();
    const qint64 sent = received - std::max<qint64>(0, roundTripMs);
    // The service read its clock somewhere between our sending and our receiving, and the date
    // it wrote is that reading cut to the second.
    const Bounds answer {serviceSeconds * 1000 - received, serviceSeconds * 1000 + 1000 - sent, received};
    if (!haveBounds) {
        kept = answer;
        haveBounds = true;
        return;
    }
    if (const std::optional<Bounds> narrowed = kept.meet(answer)) {
        kept = *narrowed;
        // An answer that agrees with the kept bounds discards any pending step.
        step.reset();
        return;
    }
    // The shift of the midpoints in seconds: each sum is twice a midpoint in milliseconds, hence
    // the division by 2000.
    const qint64 moved = (answer.low + answer.high - kept.low - kept.high) / 2000;
    if (step) {
        if (const std::optional<Bounds> confirmed = step->meet(answer)) {
            qCInfo(lcDraws) << "the service's clock moved by about" << moved << "s; following it";
            kept = *confirmed;
            step.reset();
            return;
        }
    }
    qCInfo(lcDraws) << "the service's clock seems to have moved by about" << moved
                    << "s; waiting for the next answer to confirm it";
    step = answer;
}

qint64 ServiceClock::nowMs() const
{
    if (!haveBounds)
        return machineClock.nowMs();
    return machineClock.monotonicMs() + kept.low + (kept.high - kept.low) / 2;
}

qint64 ServiceClock::now() const
{
    const qint64 ms = nowMs();
    // Rounds toward minus infinity: -1 ms gives -1 s, not 0.
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

} // namespace marovane
