#include "Session.h"

namespace marovane {

Session::Session(HttpTransport &transport, ProtocolConfig config, const Clock &clock, DrawDisplay &display,
    std::function<void()> pumpEvents)
    : planBoard(planEngine, drawHistory, clock)
    , serviceClient(transport, std::move(config), clock)
    , serviceDraws(serviceClient)
    , drawWatcher(serviceDraws, clock)
    , planEngine(prototypes, random, clock)
    , prototypes(random)
    , countdownTicker(drawWatcher, latestDraw, drawHistory, planBoard, display, std::move(pumpEvents))
{
}

} // namespace marovane
