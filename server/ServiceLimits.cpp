/*
 * Fits the service limits to the process's open-file limit, then grows the call-key pool to at
 * least twice the keys that all open connections may hold.
 */
#include "ServiceLimits.h"

#include <algorithm>

namespace marovane {

ServiceLimits ServiceLimits::fitted(qint64 openFileLimit) const
{
    ServiceLimits result = *this;
    ConnectionLimits &c = result.connections;
    if (openFileLimit > 0)
        c.connections = int(std::clamp<qint64>(openFileLimit - reservedDescriptors, 1, c.connections));
    c.connectionsPerAddress = std::clamp(c.connectionsPerAddress, 1, c.connections);
    CallKeyLimits &k = result.callKeys;
    k.perConnection = std::max(1, k.perConnection);
    k.capacity = int(std::max<qint64>(k.capacity, 2 * qint64(c.connections) * k.perConnection));
    return result;
}

} // namespace marovane
