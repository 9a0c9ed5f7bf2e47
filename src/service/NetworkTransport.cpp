#include "NetworkTransport.h"

#include "ListenerOwner.h"

#include "common/HttpDate.h"
#include "common/WebAddress.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace marovane {

Q_LOGGING_CATEGORY(lcTransport, "marovane.service.http", QtFatalMsg)

namespace {

// A whole answer with an HTTP status carries a body worth returning, whatever the status: Qt
// reports many statuses as errors of their own (400 as an invalid operation, 407 as a proxy error,
// 418 as unknown content, a redirect it would not follow as a redirect error). Failures of the
// transfer itself (refused, reset, timed out, cut short, not HTTP) leave no usable body.
bool isAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
        return false;
    default:
        return true;
    }
}

} // namespace

// Suspends the calling coroutine until the reply has finished. The caller is resumed from the event
// loop (a queued call): not inside the reply's own signal, whose emitter may still be at work.
class NetworkTransport::ReplyFinished
{
public:
    ReplyFinished(NetworkTransport &transport, QNetworkReply *reply)
        : transport(transport)
        , waiter(std::make_shared<Waiter>())
    {
        waiter->reply = reply;
    }

    bool await_ready() const { return waiter->reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> caller)
    {
        waiter->caller = caller;
        transport.waiters.push_back(waiter);
        QObject::connect(
            waiter->reply, &QNetworkReply::finished, waiter->reply,
            [&transport = transport, waiter = waiter] { transport.resume(waiter); }, Qt::QueuedConnection);
    }
    // False when close() ended the wait: the reply is then no longer the caller's to read.
    bool await_resume() const { return !waiter->ended; }

private:
    NetworkTransport &transport;
    std::shared_ptr<Waiter> waiter;
};

NetworkTransport::NetworkTransport(TransportLimits limits)
    : limits(limits)
{
}

QCoro::Task<QByteArray> NetworkTransport::post(QString url, QByteArray body)
{
    QNetworkRequest request = makeRequest(url);
    if (!request.url().isValid())
        co_return QByteArray();
    // The service expects exactly these headers, in this order.
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "zh-CN");
    request.setRawHeader(
        "User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept-Encoding", "deflate");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Cache-Control", "no-cache");
    co_return co_await exchange(std::move(request), "POST", std::move(body));
}

QCoro::Task<QByteArray> NetworkTransport::readUrl(QString url)
{
    QNetworkRequest request = makeRequest(url);
    if (!request.url().isValid())
        co_return QByteArray();
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    co_return co_await exchange(std::move(request), "GET", {});
}

void NetworkTransport::close()
{
    closed = true;
    // A resumed caller may start another exchange, which now ends before it is sent.
    while (!waiters.empty()) {
        const std::shared_ptr<Waiter> waiter = waiters.front();
        waiter->ended = true;
        waiter->reply->disconnect();
        waiter->reply->abort();
        resume(waiter);
    }
}

void NetworkTransport::resume(const std::shared_ptr<Waiter> &waiter)
{
    if (waiter->resumed)
        return;
    waiter->resumed = true;
    std::erase(waiters, waiter);
    waiter->caller.resume();
}

QNetworkRequest NetworkTransport::makeRequest(const QString &url) const
{
    // Addresses come from the service; characters a browser would escape (blanks, "|", "{") are
    // escaped here too rather than refused.
    QNetworkRequest request(parseWebAddress(url));
    // Redirects are followed here, so that the body of one that cannot be followed is still seen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<QByteArray> NetworkTransport::exchange(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    setRefusalText({});
    QDeadlineTimer end(limits.deadlineMs);
    if (callsEnd < end)
        end = callsEnd;
    for (int hop = 0;; ++hop) {
        if (closed)
            co_return QByteArray();
        if (end.hasExpired()) {
            qCDebug(lcTransport) << "no time left for" << request.url().toDisplayString();
            co_return QByteArray();
        }
        // Any local user may listen on a free port of this machine; only ours, root's or a system
        // account's program may stand for the service.
        if (const QString refused = ListenerOwner::refusal(request.url()); !refused.isEmpty()) {
            setRefusalText(refused);
            co_return QByteArray();
        }
        request.setTransferTimeout(
            int(qMin<qint64>(limits.transferTimeoutMs, qMax<qint64>(1, end.remainingTime()))));
        QElapsedTimer roundTrip;
        roundTrip.start();
        QNetworkReply *reply = verb == "POST" ? manager.post(request, body) : manager.get(request);
        const Outcome outcome = co_await finish(reply, end);
        // Any answer tells the service's time, whatever its status.
        if (outcome.date)
            reportDate(*outcome.date, roundTrip.elapsed());
        if (outcome.redirect.isEmpty() || hop == maxRedirects)
            co_return outcome.body;
        request.setUrl(outcome.redirect);
        // As browsers do: 307 and 308 repeat the request, the others fetch the new address.
        if (outcome.status != 307 && outcome.status != 308) {
            verb = "GET";
            body.clear();
        }
    }
}

QCoro::Task<NetworkTransport::Outcome> NetworkTransport::finish(QNetworkReply *reply, QDeadlineTimer end)
{
    bool tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    const qint64 maxBodyBytes = limits.maxBodyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
        [reply, &tooLarge, maxBodyBytes](qint64 received, qint64 total) {
            if (received > maxBodyBytes || total > maxBodyBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
    deadline.start(int(qMax<qint64>(0, end.remainingTime())));
    const bool ours = co_await ReplyFinished(*this, reply);
    deadline.stop();
    reply->disconnect();
    reply->deleteLater();
    if (!ours || tooLarge || !isAnswer(*reply)) {
        qCDebug(lcTransport) << "no answer from" << reply->url().toDisplayString() << reply->errorString();
        co_return Outcome();
    }
    co_return readOutcome(*reply);
}

NetworkTransport::Outcome NetworkTransport::readOutcome(QNetworkReply &reply) const
{
    Outcome outcome;
    outcome.date = parseHttpDate(reply.rawHeader("Date"));
    outcome.body = reply.readAll();
    outcome.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer shorter than it announced was cut short, whatever its status.
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() != outcome.body.size())
        || outcome.body.size() > limits.maxBodyBytes) {
        qCDebug(lcTransport) << "cut-short answer from" << reply.url().toDisplayString();
        return {};
    }
    const QByteArray location = reply.rawHeader("Location");
    if (outcome.status >= 300 && outcome.status < 400 && !location.isEmpty()) {
        const QUrl target = reply.url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        if (target.isValid() && (target.scheme() == u"http" || target.scheme() == u"https"))
            outcome.redirect = target;
    }
    return outcome;
}

} // namespace marovane
