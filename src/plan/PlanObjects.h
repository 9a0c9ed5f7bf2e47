#pragma once

#include "common/Clock.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"

namespace marovane {

class DrawHistory;

// The plan side of the client, built the one way it is built everywhere (the session, marovane-plan,
// the tests and the benchmarks): the generator every rule draws from, one prototype of every rule kind,
// the engine over them, and the board that replays `history` through the engine. The clock gives the
// uptime that seeds live forecasts; the history and the clock outlive these objects.
struct PlanObjects
{
    explicit PlanObjects(const DrawHistory &history, const Clock &clock = SystemClock::instance());
    PlanObjects(const PlanObjects &) = delete;
    PlanObjects &operator=(const PlanObjects &) = delete;

    RandomGenerator random;
    RulePrototypes prototypes;
    PlanEngine engine;
    PlanBoard board;
};

} // namespace marovane
