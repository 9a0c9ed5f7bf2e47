#pragma once

#include "draws/DrawRecord.h"
#include "plan/PlanObjects.h"
#include "service/ServiceClient.h"
#include "service/StartupConfig.h"
#include "session/CountdownTicker.h"
#include "session/DrawWatcher.h"
#include "session/ServiceClock.h"
#include "session/ServiceDrawSource.h"

namespace marovane {

class Clock;
class DrawDisplay;
class DrawSource;
class HttpTransport;

// The client's running session without its windows: the service client, the draws and the plan.
// One exists for the whole run; its members are declared in the order they are built, each after
// those it receives, and they reach one another only through the references handed over here.
class Session
{
public:
    // `display` is the main window's view; the display, the transport and the clock outlive the
    // session. The draws come from the service unless `draws` names another source (which then
    // outlives the session too). The session's calls under way must have ended before it goes:
    // its owner closes the transport first.
    Session(HttpTransport &transport, ProtocolConfig config, const Clock &clock, DrawDisplay &display,
        DrawSource *draws = nullptr);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    PlanBoard &board() { return plan.board; }
    ServiceClient &service() { return serviceClient; }
    StartupConfig &startup() { return startupConfig; }
    DrawSource &drawSource() { return draws; }
    DrawWatcher &watcher() { return drawWatcher; }
    DrawHistory &history() { return drawHistory; }
    PlanEngine &engine() { return plan.engine; }
    CountdownTicker &ticker() { return countdownTicker; }
    const ServiceClock &serviceTime() const { return serviceClock; }

private:
    DrawHistory drawHistory;
    PlanObjects plan;
    HttpTransport &transport;
    ServiceClient serviceClient;
    ServiceClock serviceClock;
    StartupConfig startupConfig;
    ServiceDrawSource serviceDraws;
    DrawSource &draws;
    DrawWatcher drawWatcher;
    DrawPair latestDraw;
    CountdownTicker countdownTicker;
};

} // namespace marovane
