/*
 * Runs one service call as two POSTs to the same URL: a key exchange that yields a fresh call key,
 * then the enciphered envelope of the call itself. The reply text is parsed into the caller's
 * ServiceReply. callAndDecode then deciphers its "data" member with the call's rand, and
 * callWithTexts trims the parameter list before calling. On the failure paths of transport,
 * parsing and deciphering, an error code and message are set in the reply and the result is false.
 * The URL and id come from setEndpoint().
 */
#include "RpcChannel.h"

#include "HttpTransport.h"
#include "RequestEnvelope.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <utility>

namespace marovane {

// The QtFatalMsg threshold leaves the debug messages below off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcChannel, "marovane.service", QtFatalMsg)

const QString RpcChannel::noAnswerMessage = QStringLiteral("服务器访问失败!");
const QString RpcChannel::badReplyMessage = QStringLiteral("服务器访问错误!");
const QString RpcChannel::badDataMessage = QStringLiteral("服务器访问错误!2");

RpcChannel::RpcChannel(HttpTransport &transport, ProtocolCipher cipher, const Clock &clock)
    : transport(transport)
    , cipher(std::move(cipher))
    , clock(clock)
{
}

void RpcChannel::setEndpoint(const QString &url, qint32 appId)
{
    this->url = url;
    id = appId;
}

QCoro::Task<bool> RpcChannel::call(
    QString funname, QStringList params, ServiceReply &reply, QString *replyText, int *rand)
{
    // The rand is made before the key exchange, and it reaches the caller even when the call
    // fails.
    const int callRand = makeRand();
    if (rand)
        *rand = callRand;
    if (replyText)
        replyText->clear();
    // Every call fetches its own key; on failure, fetchCallKey has already recorded the reason in
    // the reply.
    const QByteArray callKey = co_await fetchCallKey(reply);
    if (callKey.isEmpty())
        co_return false;

    const RequestEnvelope envelope {callRand, funname, QString::number(id), params};
    const QString body = QString::fromLatin1(ProtocolCipher::dataPrefix)
        + cipher.encipherRequest(ProtocolCipher::urlEscape(envelope.toText()), callKey);
    reply.create();
    const QByteArray bytes = co_await transport.post(url, body.toLatin1());
    if (bytes.isEmpty()) {
        qCDebug(lcChannel) << "no answer to" << funname << "from" << url;
        // Failures of transport and format share transportErrorCode, so the message text is what
        // tells them apart.
        reply.setError(QString::fromLatin1(transportErrorCode), noAnswerMessage + transport.refusalText());
        co_return false;
    }
    // Like every text of the protocol, the reply ends at its first zero byte.
    const qsizetype zero = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    if (replyText)
        *replyText = text;
    if (!reply.parse(text)) {
        qCDebug(lcChannel) << "reply to" << funname << "is not JSON";
        reply.setError(QString::fromLatin1(transportErrorCode), badReplyMessage);
        co_return false;
    }
    // Any other errcode leaves the service's own error in the reply.
    co_return reply.errorCode() == u"0";
}

QCoro::Task<bool> RpcChannel::callAndDecode(ServiceReply &reply, QString funname, QStringList params)
{
    int rand = 0;
    const bool called = co_await call(funname, params, reply, nullptr, &rand);
    if (!called)
        co_return false;
    const QString data = reply.memberText(QStringLiteral("data"));
    // An empty "data" counts as success, with nothing to decipher.
    if (data.isEmpty())
        co_return true;
    const std::optional<QString> document = cipher.decipherData(data, rand);
    // The deciphered document is parsed into the same reply that held the outer answer.
    if (!document || !reply.parse(*document)) {
        qCDebug(lcChannel) << "data of" << funname << "does not decode";
        reply.setError(QString::fromLatin1(transportErrorCode), badDataMessage);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> RpcChannel::callWithTexts(ServiceReply &reply, QString funname, QStringList texts)
{
    QStringList params;
    for (const QString &text : texts) {
        // Taking stops at the first empty text or after five. For example, "a", "", "b" gives only
        // "a".
        if (text.isEmpty() || params.size() == 5)
            break;
        params.append(text);
    }
    const bool called = co_await callAndDecode(reply, funname, params);
    co_return called;
}

QCoro::Task<QByteArray> RpcChannel::fetchCallKey(ServiceReply &reply)
{
    const QByteArray body = QByteArray(ProtocolCipher::keyExchangePrefix) + timeStampText().toLatin1();
    const QByteArray answer = co_await transport.post(url, body);
    // An empty answer gives empty text; GBK answers from older services are decoded too.
    const QString text = ProtocolCipher::bytesAsText(answer);
    if (text.isEmpty()) {
        qCDebug(lcChannel) << "no answer to the key exchange from" << url;
        reply.setError(QString::fromLatin1(transportErrorCode), noAnswerMessage + transport.refusalText());
        co_return QByteArray();
    }
    if (!reply.parse(text)) {
        reply.setError(QString::fromLatin1(transportErrorCode), badReplyMessage);
        co_return QByteArray();
    }
    // The service's own nonzero errcode stays in the reply as the reason.
    if (reply.errorCode() != u"0")
        co_return QByteArray();
    // A service that agrees but sends no usable key must not leave "0" behind as the reason.
    const std::optional<QByteArray> callKey
        = cipher.decipherCallKey(reply.memberText(QStringLiteral("data")));
    if (!callKey) {
        reply.setError(QString::fromLatin1(transportErrorCode), badReplyMessage);
        co_return QByteArray();
    }
    co_return *callKey;
}

int RpcChannel::makeRand() const
{
    return ProtocolCipher::randFromSum(clock.uptime(), localTimeStamp());
}

QString RpcChannel::timeStampText() const
{
    return QString::number(localTimeStamp());
}

qint64 RpcChannel::localTimeStamp() const
{
    // clock.now() seconds are turned into a local date-time, and unixSeconds counts its wall-clock
    // seconds from the 08:00 origin.
    return ProtocolCipher::unixSeconds(QDateTime::fromSecsSinceEpoch(clock.now(), Qt::LocalTime));
}

} // namespace marovane
