#include "ServiceDrawSource.h"

#include "service/ServiceClient.h"

#include <QCoroTask>

namespace marovane {

ServiceDrawSource::ServiceDrawSource(ServiceClient &client)
    : client(client)
{
}

QString ServiceDrawSource::readNewestIssue()
{
    return QCoro::waitFor(client.readNewestIssue());
}

bool ServiceDrawSource::newestDraw(QStringList &items)
{
    return QCoro::waitFor(client.newestDraw(items));
}

bool ServiceDrawSource::selectDraws(int count, TextTable &table)
{
    return QCoro::waitFor(client.selectDraws(count, table));
}

QString ServiceDrawSource::lastError() const
{
    return client.lastError();
}

} // namespace marovane
