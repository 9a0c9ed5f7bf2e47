/*
 * Replays a draw history through plans the way start-up does. Each call builds a fresh DrawHistory
 * and PlanObjects, sets the plans up on the engine, fills the history from the table, lets the
 * board replay it and then collects the box text. A single plan takes its own path, with a
 * PlanTextBuffer and the plan's title. Several plans are registered with the board by title and
 * period count, and each plan's text is read back from the board by index.
 */
#include "PlanReplay.h"

#include "draws/DrawRecord.h"
#include "plan/PlanObjects.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"

namespace marovane {

// The order matters: the board gets its buffer before the engine is set up, and the history is
// filled only after setUpPlan succeeds. A rejected plan therefore returns false with boxText
// unchanged.
bool replayPlan(const PlanSetup &settings, const TextTable &recentDraws, const Clock &clock, QString &boxText)
{
    DrawHistory history;
    PlanObjects plan(history, clock);
    PlanTextBuffer box;
    plan.board.setup(&box, settings.title);

    if (!setUpPlan(plan.engine, settings))
        return false;
    // Only up to PlanBoard::replayDepth records of the table are taken, as at start-up.
    history.replaceFromTable(recentDraws, PlanBoard::replayDepth);
    plan.board.replay(settings.periods);
    boxText = box.content();
    return true;
}

bool replayPlans(
    const QList<PlanSetup> &plans, const TextTable &recentDraws, const Clock &clock, QStringList &boxTexts)
{
    // A single plan goes through replayPlan, so its box text carries the plan's own title.
    if (plans.size() == 1) {
        QString text;
        if (!replayPlan(plans.first(), recentDraws, clock, text))
            return false;
        boxTexts = QStringList {text};
        return true;
    }
    DrawHistory history;
    PlanObjects objects(history, clock);
    // With several plans the board writes into no shared buffer; each plan's text is fetched with
    // boxText(i) after the replay.
    objects.board.setup(nullptr, QString());
    QList<FollowedPlan> followed;
    for (const PlanSetup &plan : plans)
        followed.append({plan.title, plan.periods});
    objects.board.follow(followed);

    // An empty list returns false here, so plans.first() below is reached only with at least one
    // plan.
    if (plans.isEmpty() || !setUpPlans(objects.engine, plans))
        return false;
    history.replaceFromTable(recentDraws, PlanBoard::replayDepth);
    // The replay is started with the first plan's period count. Each plan's own count was already
    // handed to the board by follow.
    objects.board.replay(plans.first().periods);
    boxTexts.clear();
    for (int i = 0; i < plans.size(); ++i)
        boxTexts.append(objects.board.boxText(i));
    return true;
}

} // namespace marovane
