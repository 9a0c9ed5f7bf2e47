#include "ServiceReply.h"

namespace marovane {

QString ServiceReply::message() const
{
    return memberText(QStringLiteral("msg"));
}

QString ServiceReply::errorCode() const
{
    return memberText(QStringLiteral("errcode"));
}

void ServiceReply::setError(const QString &errcode, const QString &msg, const QString &data)
{
    create();
    setMember(QStringLiteral("errcode"), errcode);
    setMember(QStringLiteral("msg"), msg);
    setMember(QStringLiteral("data"), data);
}

} // namespace marovane
