/*
 * Reads and writes members of an object document. Every setter goes through setMemberNode, which
 * copies the object out, inserts the member (replacing one of the same name) and stores it back.
 */
#include "JsonObject.h"

#include <QJsonObject>

namespace marovane {

bool JsonObject::setMember(const QString &name, const QString &text)
{
    return setMemberNode(name, QJsonValue(text));
}

bool JsonObject::setMemberNode(const QString &name, const QJsonValue &node)
{
    // An Undefined node is refused, so a member can never be set to "nothing" this way.
    if (!document.isObject() || !isValidNode(node))
        return false;
    QJsonObject object = document.toObject();
    object.insert(name, node);
    document = object;
    return true;
}

bool JsonObject::setMemberValue(const QString &name, const JsonValue &other)
{
    return setMemberNode(name, other.node());
}

QString JsonObject::memberText(const QString &name, JsonType *type) const
{
    // Without an object document the look-up is Undefined, so the type reads None and the text is
    // empty.
    const QJsonValue member = document.isObject() ? document.toObject().value(name) : QJsonValue::Undefined;
    if (type)
        *type = typeOf(member);
    return valueText(member);
}

QJsonValue JsonObject::emptyDocument() const
{
    return QJsonObject();
}

} // namespace marovane
