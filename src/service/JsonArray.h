#pragma once

#include "JsonValue.h"

namespace marovane {

// A JSON array document.
class JsonArray : public JsonValue
{
public:
    JsonArray() = default;

    // Append a string as the last item; false without an array document.
    bool addItem(const QString &text);

protected:
    QJsonValue emptyDocument() const override;
};

} // namespace marovane
