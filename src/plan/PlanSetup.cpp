#include "PlanSetup.h"

#include "plan/PlanEngine.h"

namespace marovane {

bool setUpPlan(PlanEngine &engine, const PlanSetup &setup)
{
    const bool added = engine.addPlan(setup.planName, setup.title, setup.periods);
    engine.setRecordLimit(0);
    engine.setTargetRate(setup.targetRate);
    engine.setRestartAfterMisses(false);
    return added;
}

} // namespace marovane
