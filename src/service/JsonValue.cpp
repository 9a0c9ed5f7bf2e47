/*
 * Keeps one JSON document as a QJsonValue, with Undefined standing for "no document". parse keeps
 * only objects and arrays. typeOf classifies any value, splitting Qt's single number type into
 * Int32, Int64 or Double by whether the value is whole and how large it is. valueText renders any
 * value by that classification.
 */
#include "JsonValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

namespace marovane {

bool JsonValue::create()
{
    // Always succeeds; a previous document is dropped.
    document = emptyDocument();
    return true;
}

bool JsonValue::parse(const QString &text)
{
    // Text that is not valid JSON parses to a document that is neither object nor array, so it
    // lands in the Undefined branch.
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
    if (parsed.isObject())
        document = parsed.object();
    else if (parsed.isArray())
        document = parsed.array();
    else
        document = QJsonValue(QJsonValue::Undefined);
    return !isEmpty();
}

void JsonValue::release()
{
    document = QJsonValue(QJsonValue::Undefined);
}

QString JsonValue::toText() const
{
    return isEmpty() ? QString() : valueText(document);
}

JsonType JsonValue::typeOf(const QJsonValue &node)
{
    switch (node.type()) {
    case QJsonValue::Null:
        return JsonType::Null;
    case QJsonValue::Bool:
        return JsonType::Boolean;
    case QJsonValue::String:
        return JsonType::String;
    case QJsonValue::Double: {
        const double value = node.toDouble();
        // A fraction such as 2.5 is a Double. So is a whole value beyond about 9.2e18, such as
        // 1e19, which would not fit a qint64.
        if (std::trunc(value) != value || std::fabs(value) > 9.2e18)
            return JsonType::Double;
        const qint64 whole = node.toInteger();
        // 42 is Int32; 3000000000 is whole but past the qint32 maximum, so it is Int64.
        if (whole >= std::numeric_limits<qint32>::min() && whole <= std::numeric_limits<qint32>::max())
            return JsonType::Int32;
        return JsonType::Int64;
    }
    case QJsonValue::Object:
        return JsonType::Object;
    case QJsonValue::Array:
        return JsonType::Array;
    case QJsonValue::Undefined:
        break;
    }
    // Undefined and any unlisted type fall out of the switch to None.
    return JsonType::None;
}

QString JsonValue::valueText(const QJsonValue &node)
{
    switch (typeOf(node)) {
    case JsonType::Boolean:
        // False renders as empty text, the same as null and absent values.
        return node.toBool() ? QStringLiteral("true") : QString();
    case JsonType::String:
        return node.toString();
    case JsonType::Int32:
    case JsonType::Int64:
        return QString::number(node.toInteger());
    case JsonType::Double:
        // The shortest text that reads back to the same double, so 0.1 gives "0.1" rather than a
        // long expansion.
        return QString::number(node.toDouble(), 'g', QLocale::FloatingPointShortest);
    case JsonType::Object:
        return QString::fromUtf8(QJsonDocument(node.toObject()).toJson(QJsonDocument::Compact));
    case JsonType::Array:
        return QString::fromUtf8(QJsonDocument(node.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

} // namespace marovane
