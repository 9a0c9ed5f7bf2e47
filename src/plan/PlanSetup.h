#pragma once

#include <QList>
#include <QString>

namespace marovane {

class PlanEngine;

// How the client follows a plan: the plan with its title and formula period count, and the hit rate
// the forecasts steer for.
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
// The same for several plans, registered in this order (they share the engine's generator, so the
// order is part of every plan's text); the options (the first plan's target rate) are set once after
// them. False when a name is refused (the others are registered all the same).
bool setUpPlans(PlanEngine &engine, const QList<PlanSetup> &setups);

} // namespace marovane
