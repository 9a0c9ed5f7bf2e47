#pragma once

#include "JsonObject.h"

namespace marovane {

// The reply of a service call: "errcode" ("0" on success), "msg" and "data".
class ServiceReply : public JsonObject
{
public:
    ServiceReply() = default;

    QString message() const;
    QString errorCode() const;
    // Replace the reply by {"errcode":..., "msg":..., "data":...}, three strings.
    void setError(const QString &errcode, const QString &msg, const QString &data = QString());
};

} // namespace marovane
