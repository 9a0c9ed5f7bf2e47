/*
 * Appends strings to an array document by copying the array out of the stored QJsonValue,
 * appending to the copy, and storing it back.
 */
#include "JsonArray.h"

#include <QJsonArray>

namespace marovane {

bool JsonArray::addItem(const QString &text)
{
    if (!document.isArray())
        return false;
    QJsonArray array = document.toArray();
    array.append(text);
    document = array;
    return true;
}

QJsonValue JsonArray::emptyDocument() const
{
    return QJsonArray();
}

} // namespace marovane
