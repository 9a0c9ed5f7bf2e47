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

bool replayPlans(
    const QList<PlanSetup> &plans, const TextTable &recentDraws, const Clock &clock, QStringList &boxTexts)
{
    if (plans.size() == 1) {
        QString text;
        if (!replayPlan(plans.first(), recentDraws, clock, text))
            return false;
        boxTexts = QStringList {text};
        return true;
    }
    RandomGenerator random;
    RulePrototypes prototypes(random);
    DrawHistory history;
    PlanEngine engine(prototypes, random, clock);
    PlanBoard board(engine, history, clock);
    board.setup(nullptr, QString());
    QList<FollowedPlan> followed;
    for (const PlanSetup &plan : plans)
        followed.append({plan.title, plan.periods});
    board.follow(followed);

    if (plans.isEmpty() || !setUpPlans(engine, plans))
        return false;
    history.replaceFromTable(recentDraws, PlanBoard::replayDepth);
    board.replay(plans.first().periods);
    boxTexts.clear();
    for (int i = 0; i < plans.size(); ++i)
        boxTexts.append(board.boxText(i));
    return true;
}

} // namespace marovane
