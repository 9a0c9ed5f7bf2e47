#pragma once

#include "ProtocolCipher.h"
#include "ServiceReply.h"

#include <QStringList>

#include <QCoroTask>

namespace marovane {

class Clock;
class HttpTransport;

// One endpoint of the plan service. Every call is a coroutine of two POSTs to the endpoint, the second
// sent once the first is answered: a key exchange
// ("DATA=GETRAND?" + time stamp) that yields a fresh call key, then the enciphered envelope. The
// reply goes into a ServiceReply of the caller; on failure it holds "errcode" and "msg" (the
// service's own, or "9999" with the channel's message).
class RpcChannel
{
public:
    RpcChannel(HttpTransport &transport, ProtocolCipher cipher, const Clock &clock);

    void setEndpoint(const QString &url, qint32 appId);
    qint32 appId() const { return id; }

    // The call; on success "errcode" of the reply is "0". `replyText` gets the reply as received and
    // `rand` the rand of the call, for callers that cut their result out of the raw text.
    QCoro::Task<bool> call(QString funname, QStringList params, ServiceReply &reply,
        QString *replyText = nullptr, int *rand = nullptr);
    // The call, then the enciphered "data" of the reply deciphered and parsed in the reply's place.
    // An empty "data" leaves the envelope reply.
    QCoro::Task<bool> callAndDecode(ServiceReply &reply, QString funname, QStringList params);
    // callAndDecode with the run of non-empty texts from the first one as parameters (at most five).
    QCoro::Task<bool> callWithTexts(ServiceReply &reply, QString funname, QStringList texts);

    // The key exchange; the call key, or empty bytes with the reason in the reply.
    QCoro::Task<QByteArray> fetchCallKey(ServiceReply &reply);
    int makeRand() const;
    // Time stamp of the current local time (see ProtocolCipher::unixSeconds).
    QString timeStampText() const;

    static constexpr char transportErrorCode[] = "9999";
    static const QString noAnswerMessage; // "服务器访问失败!"
    static const QString badReplyMessage; // "服务器访问错误!"
    static const QString badDataMessage; // "服务器访问错误!2"

private:
    qint64 localTimeStamp() const;

    HttpTransport &transport;
    ProtocolCipher cipher;
    const Clock &clock;
    QString url;
    qint32 id = 0;
};

} // namespace marovane
