#include "ServiceDrawSource.h"

#include "service/ServiceClient.h"

namespace marovane {

ServiceDrawSource::ServiceDrawSource(ServiceClient &client)
    : client(client)
{
}

QString ServiceDrawSource::readNewestIssue()
{
    return client.readNewestIssue();
}

bool ServiceDrawSource::newestDraw(QStringList &items)
{
    return client.newestDraw(items);
}

bool ServiceDrawSource::selectDraws(int count, TextTable &table)
{
    return client.selectDraws(count, table);
}

QString ServiceDrawSource::lastError() const
{
    return client.lastError();
}

} // namespace marovane
