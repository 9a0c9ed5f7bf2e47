/*
 * Builds the session's parts in their declaration order and passes the transport's Date headers to
 * the service clock.
 */
#include "Session.h"

#include "service/HttpTransport.h"

namespace marovane {

Session::Session(HttpTransport &transport, ProtocolConfig config, const Clock &clock, DrawDisplay &display,
    DrawSource *draws)
    : plan(drawHistory, clock)
    , transport(transport)
    , serviceClient(transport, std::move(config), clock)
    , serviceClock(clock)
    , serviceDraws(serviceClient)
    , draws(draws ? *draws : serviceDraws)
    , drawWatcher(this->draws, serviceClock)
    , countdownTicker(drawWatcher, latestDraw, drawHistory, plan.board, display)
{
    // The lambda captures this, so the destructor clears the observer before the session goes.
    transport.setDateObserver([this](qint64 serviceSeconds, qint64 roundTripMs) {
        serviceClock.addDate(serviceSeconds, roundTripMs);
    });
}

Session::~Session()
{
    transport.setDateObserver({});
}

} // namespace marovane
