#pragma once

#include <QtGlobal>

#include <optional>

namespace marovane {

class Clock;

// The service's clock as the client keeps it. Each answer's Date header (whole UTC seconds) bounds
// the offset between the service's time and the machine's monotonic clock; the bounds of successive
// answers narrow it to well within a second. Between answers the time moves on with the monotonic
// clock, so a step of the machine's time of day, a suspend or a change of its time zone does not move
// it. Until the service has sent a date, its time is taken to be the machine's.
//
// One answer alone never moves the kept time: a date that contradicts the bounds (a stale answer
// from a cache, a service that misreads its clock once) is held back until the next answer agrees
// with it. Dates outside the years 2000 to 2099 are not taken at all.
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
    // The dates taken: 2000-01-01 00:00:00 UTC up to, not including, 2100-01-01.
    static constexpr qint64 earliestDate = 946684800;
    static constexpr qint64 latestDate = 4102444800;

private:
    // The service's time minus the monotonic clock, in milliseconds: at least `low`, below `high`,
    // as of the monotonic time `at`.
    struct Bounds
    {
        qint64 low = 0;
        qint64 high = 0;
        qint64 at = 0;

        // These bounds widened by the drift since they were taken, cut by `other`; empty when the two
        // disagree.
        std::optional<Bounds> meet(const Bounds &other) const;
    };

    const Clock &machineClock;
    bool haveBounds = false;
    Bounds kept;
    // A step of the service's time seen once, followed only when the next answer confirms it.
    std::optional<Bounds> step;
};

} // namespace marovane
