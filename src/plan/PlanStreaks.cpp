/*
 * Tallies a plan's decided outcomes in record order, oldest first.
 */
#include "PlanStreaks.h"

#include "plan/PlanEntry.h"

namespace marovane {

PlanStreaks PlanStreaks::of(const PlanEntry &entry)
{
    PlanStreaks streaks;
    qint32 run = 0;
    for (const ForecastRecord &record : entry.records) {
        if (record.state == RecordState::pending)
            continue;
        if (record.state == RecordState::hit) {
            ++streaks.hits;
            // A hit ends the current run of misses.
            run = 0;
        } else {
            ++streaks.misses;
            // The run is compared after each miss, so the longest run is kept even after a later
            // hit resets it.
            streaks.longestMisses = qMax(streaks.longestMisses, ++run);
        }
        streaks.recent.append(record.state);
    }
    streaks.currentMisses = run;
    // Only the newest recentCount outcomes are kept; with 25 decided outcomes, the 5 oldest are
    // removed from the front.
    if (streaks.recent.size() > recentCount)
        streaks.recent.remove(0, streaks.recent.size() - recentCount);
    return streaks;
}

} // namespace marovane
