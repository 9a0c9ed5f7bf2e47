/*
 * Each call runs the application's pending events once, then returns.
 */
#include "EventPump.h"

#include <QCoreApplication>

namespace marovane {

EventPump EventPump::pendingEvents()
{
    return EventPump([] { QCoreApplication::processEvents(); });
}

} // namespace marovane
