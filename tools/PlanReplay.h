#pragma once

#include "common/Clock.h"
#include "common/TextTable.h"
#include "plan/PlanSetup.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace marovane {

// Does what start-up does with one plan: sets it up (setUpPlan), fills the draw history from
// `recentDraws` as from a recent-draws table of PlanBoard::replayDepth records and lets the plan board replay
// it. `boxText` is then the text of the plan edit box ("\r\n" line ends). False when no rule accepts the plan
// name.
bool replayPlan(
    const PlanSetup &settings, const TextTable &recentDraws, const Clock &clock, QString &boxText);

// The same with several plans followed at once, registered in the given order, each with its own
// period count: `boxTexts` holds, in that order, what the box shows with each plan shown. False when
// no rule accepts one of the names.
bool replayPlans(
    const QList<PlanSetup> &plans, const TextTable &recentDraws, const Clock &clock, QStringList &boxTexts);

} // namespace marovane
