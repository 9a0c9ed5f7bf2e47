#pragma once

#include "JsonValue.h"

namespace marovane {

// A JSON object document.
class JsonObject : public JsonValue
{
public:
    JsonObject() = default;

    // Set a member to a string; false without an object document.
    bool setMember(const QString &name, const QString &text);
    // Set a member to a copy of a value (an object, an array or any other JSON value).
    bool setMemberNode(const QString &name, const QJsonValue &node);
    // Set a member to a copy of another value's document; that value keeps its own.
    bool setMemberValue(const QString &name, const JsonValue &other);
    // The text form of a member (see valueText), with its type (JsonType::None when absent).
    QString memberText(const QString &name, JsonType *type = nullptr) const;

protected:
    QJsonValue emptyDocument() const override;
};

} // namespace marovane
