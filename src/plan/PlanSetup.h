#pragma once

#include <QString>

namespace marovane {

class PlanEngine;

// How the client follows its one plan: the plan with its title and formula period count, and the
// hit rate the forecasts steer for.
struct PlanSetup
{
    QString planName;
    QString title;
    qint32 periods = 3;
    qint32 targetRate = 80;
};

// Registers the plan and sets the engine's options as start-up does: no record limit, no restart
// after misses, the target rate. False when no rule accepts the plan name (the options are set
// all the same).
bool setUpPlan(PlanEngine &engine, const PlanSetup &setup);

} // namespace marovane
