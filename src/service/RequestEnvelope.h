#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace marovane {

// The JSON envelope of one service call: {"rand":"42","funname":"init","appid":"2213","param":[...]},
// every value a string. The client writes it (before escaping and enciphering); the service reads
// it back after deciphering.
struct RequestEnvelope
{
    int rand = 0;
    QString funname;
    QString appid;
    QStringList param;

    // Compact JSON, members in the order above.
    QString toText() const;
    // The envelope of a JSON text; nullopt when it is not an object with a whole-number "rand" and a
    // "funname". A missing "appid" reads as empty text and a missing "param" as no parameters.
    static std::optional<RequestEnvelope> fromText(const QString &text);
};

// A JSON object text with its members in the given order (the JSON writer of Qt sorts them).
QString orderedObjectText(const QList<std::pair<QString, QJsonValue>> &members);

// A service reply: {"errcode":...,"msg":...,"data":...}, three strings in this order. The key
// exchange and the calls all answer in this form.
QString replyText(const QString &errcode, const QString &msg, const QString &data);

} // namespace marovane
