/*
 * Writes JSON object texts whose members keep a given order, which Qt's own writer would sort, and
 * reads a request envelope back with QJsonDocument. orderedObjectText serialises each name and
 * value through valueJson and joins them; toText and replyText build on it. fromText accepts rand
 * as either a string or a whole number and is lenient about appid and param.
 */
#include "RequestEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace marovane {

namespace {

// The compact JSON text of one value, as Qt writes it inside an array.
QString valueJson(const QJsonValue &value)
{
    // A QJsonDocument cannot hold a bare value, so the value is wrapped in a one-element array and
    // the brackets are cut off. For example, the string a is written as ["a"], which yields "a"
    // with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString RequestEnvelope::toText() const
{
    return orderedObjectText({
        {QStringLiteral("rand"), QString::number(rand)},
        {QStringLiteral("funname"), funname},
        {QStringLiteral("appid"), appid},
        {QStringLiteral("param"), QJsonArray::fromStringList(param)},
    });
}

std::optional<RequestEnvelope> RequestEnvelope::fromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue rand = object.value(QLatin1String("rand"));
    const QJsonValue funname = object.value(QLatin1String("funname"));
    if (!funname.isString())
        return std::nullopt;

    RequestEnvelope envelope;
    bool ok = false;
    if (rand.isString())
        envelope.rand = rand.toString().toInt(&ok);
    else if (rand.isDouble() && rand.toDouble() == double(rand.toInt())) {
        envelope.rand = rand.toInt();
        ok = true;
    }
    if (!ok)
        return std::nullopt;
    envelope.funname = funname.toString();
    const QJsonValue appid = object.value(QLatin1String("appid"));
    // A numeric appid becomes decimal text; any other type that is not a string reads as empty
    // text.
    envelope.appid = appid.isDouble() ? QString::number(appid.toInteger()) : appid.toString();
    for (const QJsonValue item : object.value(QLatin1String("param")).toArray())
        envelope.param.append(item.toString());
    return envelope;
}

QString orderedObjectText(const QList<std::pair<QString, QJsonValue>> &members)
{
    QString text = QStringLiteral("{");
    for (const auto &[name, value] : members) {
        // A comma goes before every member but the first.
        if (text.size() > 1)
            text += u',';
        text += valueJson(name) + u':' + valueJson(value);
    }
    return text + u'}';
}

QString replyText(const QString &errcode, const QString &msg, const QString &data)
{
    return orderedObjectText({
        {QStringLiteral("errcode"), errcode},
        {QStringLiteral("msg"), msg},
        {QStringLiteral("data"), data},
    });
}

} // namespace marovane
