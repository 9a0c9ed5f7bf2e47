#include "PlanReplay.h"

#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"
#include "rules/RulePrototypes.h"

namespace marovane {

bool replayPlan(const PlanSetup &settings, const TextTable &recentDraws, const Clock &clock, QString &boxText)
{
    RandomGenerator random;
    RulePrototypes prototypes(random);
    DrawHistory history;
    PlanEngine engine(prototypes, random, clock);
    PlanBoard board(engine, history, clock);
    PlanTextBuffer box;
    board.setup(&box, settings.title);

    if (!setUpPlan(engine, settings))
        return false;
    history.replaceFromTable(recentDraws, PlanBoard::replayDepth);
    board.replay(settings.periods);
    boxText = box.content();
    return true;
}

} // namespace marovane
