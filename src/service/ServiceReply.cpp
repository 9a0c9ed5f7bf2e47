/*
 * Reads and writes the errcode, msg and data members of a service reply; the reads go through
 * boundedText, so a message never shows an overlong service text.
 */
#include "ServiceReply.h"

#include "common/TextUtil.h"

namespace marovane {

QString ServiceReply::message() const
{
    return boundedText(memberText(QStringLiteral("msg")), messageLimit);
}

QString ServiceReply::errorCode() const
{
    return boundedText(memberText(QStringLiteral("errcode")), codeLimit);
}

void ServiceReply::setError(const QString &errcode, const QString &msg, const QString &data)
{
    create();
    setMember(QStringLiteral("errcode"), errcode);
    setMember(QStringLiteral("msg"), msg);
    setMember(QStringLiteral("data"), data);
}

} // namespace marovane
