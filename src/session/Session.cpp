#include "Session.h"

namespace marovane {

Session::Session(HttpTransport &transport, ProtocolConfig config, const Clock &clock, DrawDisplay &display,
    const EventPump &pump, DrawSource *draws)
    : prototypes(random)
    , planEngine(prototypes, random, clock)
    , planBoard(planEngine, drawHistory, clock)
    , serviceClient(transport, std::move(config), clock)
    , serviceDraws(serviceClient)
    , draws(draws ? *draws : serviceDraws)
    , drawWatcher(this->draws, clock)
    , countdownTicker(drawWatcher, latestDraw, drawHistory, planBoard, display, pump)
{
    planBoard.setEventPump(pump);
    serviceClient.setEventPump(pump);
}

} // namespace marovane
