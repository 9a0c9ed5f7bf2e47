/*
 * Registers plans with the engine, then applies the start-up options once.
 */
#include "PlanSetup.h"

#include "plan/PlanEngine.h"

namespace marovane {

bool setUpPlan(PlanEngine &engine, const PlanSetup &setup)
{
    return setUpPlans(engine, {setup});
}

bool setUpPlans(PlanEngine &engine, const QList<PlanSetup> &setups)
{
    bool added = true;
    for (const PlanSetup &setup : setups)
        added = engine.addPlan(setup.planName, setup.title, setup.periods) && added;
    engine.setRecordLimit(0);
    // An empty list takes the default target rate of 80.
    engine.setTargetRate(setups.isEmpty() ? PlanSetup().targetRate : setups.first().targetRate);
    engine.setRestartAfterMisses(false);
    return added;
}

} // namespace marovane
