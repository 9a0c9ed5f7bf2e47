#include "ServiceHistory.h"

#include "common/Clock.h"
#include "service/NetworkTransport.h"
#include "service/ServiceClient.h"

#include <QCoreApplication>

namespace marovane {

bool readServiceHistory(const QString &bootstrapUrl, TextTable &table, QString &error)
{
    constexpr qint32 applicationId = 2213;
    constexpr int recentDrawCount = 50;
    NetworkTransport transport;
    ServiceClient client(
        transport, ProtocolConfig::load(QCoreApplication::applicationDirPath()), SystemClock::instance());
    if (!client.initialize(bootstrapUrl, applicationId) || !client.selectDraws(recentDrawCount, table)) {
        error = client.lastError();
        return false;
    }
    return true;
}

} // namespace marovane
