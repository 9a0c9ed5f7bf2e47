#include "ServiceHistory.h"

#include "common/Clock.h"
#include "plan/PlanBoard.h"
#include "service/NetworkTransport.h"
#include "service/ServiceClient.h"

#include <QCoreApplication>
#include <QCoroTask>

namespace marovane {

bool readServiceHistory(const QString &bootstrapUrl, TextTable &table, QString &error)
{
    NetworkTransport transport;
    ServiceClient client(
        transport, ProtocolConfig::load(QCoreApplication::applicationDirPath()), SystemClock::instance());
    // The tool's edge: it has nothing else to do while it waits for the service.
    if (!QCoro::waitFor(client.initialize(bootstrapUrl, ProtocolConfig::applicationId))
        || !QCoro::waitFor(client.selectDraws(PlanBoard::replayDepth, table))) {
        error = client.lastError();
        return false;
    }
    return true;
}

} // namespace marovane
