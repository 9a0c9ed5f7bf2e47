#include "ServiceHistory.h"

#include "common/Clock.h"
#include "plan/PlanBoard.h"
#include "service/NetworkTransport.h"
#include "service/ServiceClient.h"

#include <QCoreApplication>

namespace marovane {

bool readServiceHistory(const QString &bootstrapUrl, TextTable &table, QString &error)
{
    NetworkTransport transport;
    ServiceClient client(
        transport, ProtocolConfig::load(QCoreApplication::applicationDirPath()), SystemClock::instance());
    client.setEventPump(EventPump::pendingEvents());
    if (!client.initialize(bootstrapUrl, ProtocolConfig::applicationId)
        || !client.selectDraws(PlanBoard::replayDepth, table)) {
        error = client.lastError();
        return false;
    }
    return true;
}

} // namespace marovane
