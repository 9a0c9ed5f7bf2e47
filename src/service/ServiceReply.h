#pragma once

#include "JsonObject.h"

namespace marovane {

// The reply of a service call: "errcode" ("0" on success), "msg" and "data".
class ServiceReply : public JsonObject
{
public:
    ServiceReply() = default;

    // The service's texts as far as a message may show them: "msg" at most messageLimit characters
    // (a longer one is cut, ending in "…"), "errcode" at most codeLimit.
    QString message() const;
    QString errorCode() const;

    static constexpr qsizetype messageLimit = 500;
    static constexpr qsizetype codeLimit = 32;
    // Replace the reply by {"errcode":..., "msg":..., "data":...}, three strings.
    void setError(const QString &errcode, const QString &msg, const QString &data = QString());
};

} // namespace marovane
