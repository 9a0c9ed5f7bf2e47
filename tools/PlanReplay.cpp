#include "PlanReplay.h"

#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "plan/PlanTextSink.h"
#include "rules/RulePrototypes.h"

namespace marovane {

bool replayPlan(
    const PlanReplaySettings &settings, const TextTable &recentDraws, const Clock &clock, QString &boxText)
{
    RandomGenerator random;
    RulePrototypes prototypes(random);
    DrawHistory history;
    PlanEngine engine(prototypes, random, clock);
    PlanBoard board(engine, history, clock);
    PlanTextBuffer box;
    board.setup(&box, settings.title);

    if (!engine.addPlan(settings.planName, settings.title, settings.periods))
        return false;
    engine.setRecordLimit(0);
    engine.setTargetRate(settings.targetRate);
    engine.setRestartAfterMisses(false);
    history.replaceFromTable(recentDraws, 50);
    board.replay(settings.periods);
    boxText = box.content();
    return true;
}

} // namespace marovane
