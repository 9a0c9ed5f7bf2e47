#include "ProtocolHandler.h"

#include "CallKeyRegistry.h"
#include "DrawSchedule.h"
#include "common/TextUtil.h"
#include "service/ProtocolCipher.h"
#include "service/RequestEnvelope.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <limits>

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcProtocol, "marovane.server.protocol", QtFatalMsg)

const QString success = QStringLiteral("成功");

bool isHexDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// Every character outside ASCII written as a \uXXXX escape. Such characters only occur inside
// JSON strings, so the document stays the same while its bytes read alike in any encoding: the
// key exchange reply is read without decoding it from UTF-8.
QByteArray asciiJson(const QString &json)
{
    static constexpr char digits[] = "0123456789abcdef";
    QByteArray bytes;
    bytes.reserve(json.size() + 16);
    for (const QChar c : json) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
        } else {
            const char escape[] = {
                '\\', 'u', digits[u >> 12], digits[(u >> 8) & 0xf], digits[(u >> 4) & 0xf], digits[u & 0xf]};
            bytes.append(escape, sizeof escape);
        }
    }
    return bytes;
}

// A count written as decimal digits alone, within 1 .. 2^31 - 1; 0 for anything else (a sign, blanks,
// trailing characters, a value that a 32-bit count would wrap).
qint32 plainCount(const QString &text)
{
    if (text.isEmpty() || text.size() > 10)
        return 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const qint64 value = text.toLongLong();
    return value > std::numeric_limits<qint32>::max() ? 0 : qint32(value);
}

} // namespace

ProtocolHandler::ProtocolHandler(
    const ProtocolCipher &cipher, CallKeyRegistry &keys, DrawSchedule &schedule, StartupDocument startup)
    : cipher(cipher)
    , keys(keys)
    , schedule(schedule)
    , startup(std::move(startup))
{
}

QByteArray ProtocolHandler::failure(ErrorCode code)
{
    static const QString messages[] = {
        QString(),
        QStringLiteral("请求格式错误"),
        QStringLiteral("调用密钥无效或已过期"),
        QStringLiteral("未知的调用"),
        QStringLiteral("参数错误"),
        QStringLiteral("开奖数据暂不可用"),
    };
    return asciiJson(replyText(QString::number(int(code)), messages[code], QString()));
}

QByteArray ProtocolHandler::reply(const QByteArray &body, quint64 connection)
{
    // The form field "DATA" (the clients send only this one); form encoding of its few characters
    // is undone.
    static const QByteArray prefix = ProtocolCipher::dataPrefix;
    std::optional<QByteArray> field;
    if (body.size() <= maxBodySize) {
        for (const QByteArray &pair : body.split('&')) {
            if (pair.startsWith(prefix)) {
                field = QByteArray::fromPercentEncoding(pair.mid(prefix.size()));
                break;
            }
        }
    }
    if (!field) {
        qCDebug(lcProtocol) << "refused a body of" << body.size() << "bytes";
        return failure(BadRequest);
    }
    const QString value = QString::fromLatin1(*field);
    static const QString keyExchangeTag
        = QString::fromLatin1(ProtocolCipher::keyExchangePrefix).mid(prefix.size());
    if (value.startsWith(keyExchangeTag))
        return keyExchange(value.mid(keyExchangeTag.size()).trimmed(), connection);
    return call(value, connection);
}

QByteArray ProtocolHandler::keyExchange(const QString &stamp, quint64 connection)
{
    // The client's time stamp is only checked for form: its zone is the client's own.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]{1,20}$"));
    if (!number.match(stamp).hasMatch())
        return failure(BadRequest);
    return asciiJson(replyText(QStringLiteral("0"), success, cipher.encipherCallKey(keys.issue(connection))));
}

QByteArray ProtocolHandler::call(const QString &hex, quint64 connection)
{
    if (hex.isEmpty() || hex.size() % 2 != 0 || !isHexDigits(hex))
        return failure(BadRequest);
    // The key is found by deciphering the request with it; that gives the envelope text as well.
    QString text;
    if (!keys.take(hex, connection, &text))
        return failure(BadCallKey);
    const std::optional<RequestEnvelope> envelope = RequestEnvelope::fromText(text);
    // A rand is four decimal digits at most; the reply key is rand times the factor.
    if (!envelope || envelope->rand < 0 || envelope->rand > 9999)
        return failure(BadRequest);
    qCDebug(lcProtocol) << "call" << envelope->funname << "with" << envelope->param.size() << "parameters";
    return dispatch(*envelope);
}

QByteArray ProtocolHandler::dispatch(const RequestEnvelope &envelope)
{
    if (envelope.funname == QLatin1String("init")) {
        const QString document = orderedObjectText({
            {QStringLiteral("drawurl"), startup.drawurl},
            {QStringLiteral("newphase"), startup.newphase},
            {QStringLiteral("advert1"), startup.advert1},
            {QStringLiteral("version"), startup.version},
            {QStringLiteral("proupurl"), startup.proupurl},
        });
        return asciiJson(
            replyText(QStringLiteral("0"), success, cipher.encipherData(document, envelope.rand)));
    }
    if (envelope.funname == QLatin1String("newestdraw"))
        return newestDraw(envelope);
    if (envelope.funname == QLatin1String("select_draw"))
        return selectDraw(envelope);
    return failure(UnknownCall);
}

QByteArray ProtocolHandler::newestDraw(const RequestEnvelope &envelope)
{
    if (!schedule.update() || !schedule.latest())
        return failure(StoreFailure);
    const QString document = orderedObjectText(
        {{QStringLiteral("data"), newestDrawText(*schedule.latest(), schedule.upcoming())}});
    return asciiJson(replyText(QStringLiteral("0"), success, cipher.encipherData(document, envelope.rand)));
}

QByteArray ProtocolHandler::selectDraw(const RequestEnvelope &envelope)
{
    // Parameters: the access token (not used by this service), then the number of draws wanted.
    if (envelope.param.size() < 2)
        return failure(BadParameter);
    const qint32 wanted = plainCount(envelope.param.at(1));
    if (wanted <= 0)
        return failure(BadParameter);
    if (!schedule.update())
        return failure(StoreFailure);
    const int count = qMin(wanted, maxRecords);
    const std::optional<DrawStore::ChangeMark> mark = schedule.storeChangeMark();
    if (mark && lastRecords && lastRecords->count == count && lastRecords->mark == *mark)
        return lastRecords->text;
    const std::optional<QList<StoredDraw>> draws = schedule.recent(count);
    if (!draws)
        return failure(StoreFailure);
    QByteArray text = asciiJson(selectDrawReply(*draws));
    if (mark)
        lastRecords = RecordsReply {count, *mark, text};
    else
        lastRecords.reset();
    return text;
}

QString ProtocolHandler::newestDrawText(const StoredDraw &latest, const StoredDraw &upcoming)
{
    const QStringList items {
        QString::number(latest.recordId),
        QString::number(latest.issue),
        latest.drawTime,
        latest.numbers,
        QString::number(latest.seed),
        QString::number(upcoming.recordId),
        QString::number(upcoming.issue),
        upcoming.drawTime,
    };
    return items.join(QStringLiteral("| |"));
}

QString ProtocolHandler::recordsText(const QList<StoredDraw> &draws)
{
    QStringList lines;
    lines.reserve(draws.size());
    for (const StoredDraw &draw : draws) {
        lines.append(QStringList {QString::number(draw.recordId), QString::number(draw.issue), draw.drawTime,
            draw.numbers, QString::number(draw.seed)}
                         .join(QStringLiteral("|+|")));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString ProtocolHandler::selectDrawReply(const QList<StoredDraw> &draws)
{
    const QString inner = orderedObjectText({{QStringLiteral("data"), recordsText(draws)}});
    return replyText(QStringLiteral("0"), success, inner);
}

} // namespace marovane
