#pragma once

#include <QtGlobal>

namespace marovane {

class Clock;

// The service's clock as the client keeps it. Each answer's Date header (whole UTC seconds) bounds
// the offset between the service's time and the machine's monotonic clock; the bounds of successive
// answers narrow it to well within a second. Between answers the time moves on with the monotonic
// clock, so a step of the machine's time of day, a suspend or a change of its time zone does not move
// it. Until the service has sent a date, its time is taken to be the machine's.
class ServiceClock
{
public:
    explicit ServiceClock(const Clock &machine);

    // An answer that took `roundTripMs` and has just come in carried the date `serviceSeconds`.
    void addDate(qint64 serviceSeconds, qint64 roundTripMs);

    // The service's present, in milliseconds and in whole seconds since the epoch.
    qint64 nowMs() const;
    qint64 now() const;
    // Whether the service has sent its time.
    bool known() const { return haveBounds; }
    const Clock &machine() const { return machineClock; }

    // How far the machine's monotonic clock may run apart from the service's, in parts per million.
    static constexpr qint64 driftPpm = 100;

private:
    const Clock &machineClock;
    bool haveBounds = false;
    // The service's time minus the monotonic clock, in milliseconds: at least `low`, below `high`.
    qint64 low = 0;
    qint64 high = 0;
    qint64 boundsAt = 0; // monotonic time of the last answer
};

} // namespace marovane
