#pragma once

#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"
#include "service/ServiceClient.h"
#include "service/StartupConfig.h"
#include "session/CountdownTicker.h"
#include "session/DrawWatcher.h"
#include "session/ServiceDrawSource.h"

#include <functional>

namespace marovane {

class Clock;
class DrawDisplay;
class HttpTransport;

// The client's running session without its windows: the service client, the draws and the plan.
// One exists for the whole run; its members are declared in the order the program builds them,
// and they reach one another only through the references handed over here.
class Session
{
public:
    // `display` is the main window's view and `pumpEvents` lets pending events run; both outlive
    // the session, like the transport and the clock.
    Session(HttpTransport &transport, ProtocolConfig config, const Clock &clock, DrawDisplay &display,
        std::function<void()> pumpEvents);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    PlanBoard &board() { return planBoard; }
    ServiceClient &service() { return serviceClient; }
    StartupConfig &startup() { return startupConfig; }
    DrawSource &drawSource() { return serviceDraws; }
    DrawWatcher &watcher() { return drawWatcher; }
    DrawPair &latest() { return latestDraw; }
    DrawHistory &history() { return drawHistory; }
    PlanEngine &engine() { return planEngine; }
    CountdownTicker &ticker() { return countdownTicker; }

private:
    PlanBoard planBoard;
    // (The plan-name patterns belong to the plan engine.)
    ServiceClient serviceClient;
    StartupConfig startupConfig;
    ServiceDrawSource serviceDraws;
    DrawWatcher drawWatcher;
    DrawPair latestDraw;
    DrawHistory drawHistory;
    // The engine holds references to the rule objects built after it; it uses them only once
    // a plan is set up.
    PlanEngine planEngine;
    RandomGenerator random;
    RulePrototypes prototypes;
    CountdownTicker countdownTicker;
};

} // namespace marovane
