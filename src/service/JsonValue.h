#pragma once

#include <QJsonValue>
#include <QString>

namespace marovane {

// Type codes of JSON values, as reported by member look-ups. Qt's JSON keeps every number as a
// double or a 64-bit integer, so the unsigned codes are never reported.
enum class JsonType : int {
    None = -1, // absent member, no document
    Null = 0,
    Boolean = 1,
    String = 2,
    Int32 = 3,
    Double = 4,
    Int64 = 5,
    Object = 6,
    Array = 7,
    UInt32 = 8,
    UInt64 = 9,
};

// One JSON document (an object or an array) owned by value. Without a document after construction,
// after release() and after a failed parse().
class JsonValue
{
public:
    virtual ~JsonValue() = default;

    // Replace the document by a new empty one (an object or an array, by class).
    bool create();
    // Replace the document by the one parsed from a text; false, and no document, when the text is
    // not a JSON object or array.
    bool parse(const QString &text);
    void release();

    const QJsonValue &node() const { return document; }
    bool isEmpty() const { return !isValidNode(document); }
    // Compact serialisation; empty text without a document.
    QString toText() const;

    static JsonType typeOf(const QJsonValue &node);
    static bool isValidNode(const QJsonValue &node) { return typeOf(node) != JsonType::None; }
    // The text form of any value: empty for none, null and false; "true"; the string itself; the
    // decimal text of a number; the serialised sub-document of an object or array.
    static QString valueText(const QJsonValue &node);

protected:
    JsonValue() = default;
    virtual QJsonValue emptyDocument() const = 0;

    QJsonValue document {QJsonValue::Undefined};
};

} // namespace marovane
