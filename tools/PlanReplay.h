#pragma once

#include "common/Clock.h"
#include "common/TextTable.h"

#include <QString>

namespace marovane {

// What the client sets up at start-up for its one plan.
struct PlanReplaySettings
{
    QString planName;
    QString title;
    qint32 periods = 3;
    qint32 targetRate = 80;
};

// Does what start-up does with one plan: registers it, sets the engine's options, fills the draw history
// from `recentDraws` as from a recent-draws table of 50 records and lets the plan board replay it.
// `boxText` is then the text of the plan edit box ("\r\n" line ends). False when no rule accepts the
// plan name.
bool replayPlan(
    const PlanReplaySettings &settings, const TextTable &recentDraws, const Clock &clock, QString &boxText);

} // namespace marovane
