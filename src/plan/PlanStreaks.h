#pragma once

#include "plan/ForecastRecord.h"

#include <QList>

namespace marovane {

class PlanEntry;

// How a plan has fared over its decided forecasts: the counts, the runs of misses and the latest
// outcomes. The pending forecast is not counted.
struct PlanStreaks
{
    qint32 hits = 0;
    qint32 misses = 0;
    qint32 currentMisses = 0; // misses in a row up to the newest decided forecast
    qint32 longestMisses = 0;
    QList<RecordState> recent; // the outcomes of the newest decided forecasts, oldest first

    bool operator==(const PlanStreaks &) const = default;

    // How many outcomes `recent` keeps.
    static constexpr int recentCount = 20;

    static PlanStreaks of(const PlanEntry &entry);
};

} // namespace marovane
