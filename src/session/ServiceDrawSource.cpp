/*
 * Adapts the service client to the DrawSource interface. Each call, including lastError(), goes
 * straight to the client, which is held by reference and not owned.
 */
#include "ServiceDrawSource.h"

#include "service/ServiceClient.h"

namespace marovane {

ServiceDrawSource::ServiceDrawSource(ServiceClient &client)
    : client(client)
{
}

QCoro::Task<QString> ServiceDrawSource::readNewestIssue()
{
    return client.readNewestIssue();
}

QCoro::Task<bool> ServiceDrawSource::newestDraw(QStringList &items)
{
    return client.newestDraw(items);
}

QCoro::Task<bool> ServiceDrawSource::selectDraws(int count, TextTable &table)
{
    return client.selectDraws(count, table);
}

QString ServiceDrawSource::lastError() const
{
    return client.lastError();
}

} // namespace marovane
