#include "NetworkTransport.h"

#include "ListenerOwner.h"

#include "common/HttpDate.h"
#include "common/WebAddress.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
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

NetworkTransport::NetworkTransport(TransportLimits limits)
    : limits(limits)
{
}

QByteArray NetworkTransport::post(const QString &url, const QByteArray &body)
{
    QNetworkRequest request = makeRequest(url);
    if (!request.url().isValid())
        return {};
    // The service expects exactly these headers, in this order.
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "zh-CN");
    request.setRawHeader(
        "User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept-Encoding", "deflate");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Cache-Control", "no-cache");
    return exchange(request, "POST", body);
}

QByteArray NetworkTransport::readUrl(const QString &url)
{
    QNetworkRequest request = makeRequest(url);
    if (!request.url().isValid())
        return {};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return exchange(request, "GET", {});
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

QByteArray NetworkTransport::exchange(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    setRefusalText({});
    QDeadlineTimer end(limits.deadlineMs);
    if (callsEnd < end)
        end = callsEnd;
    for (int hop = 0;; ++hop) {
        if (end.hasExpired()) {
            qCDebug(lcTransport) << "no time left for" << request.url().toDisplayString();
            return {};
        }
        // Any local user may listen on a free port of this machine; only ours, root's or a system
        // account's program may stand for the service.
        if (const QString refused = ListenerOwner::refusal(request.url()); !refused.isEmpty()) {
            setRefusalText(refused);
            return {};
        }
        request.setTransferTimeout(
            int(qMin<qint64>(limits.transferTimeoutMs, qMax<qint64>(1, end.remainingTime()))));
        QElapsedTimer roundTrip;
        roundTrip.start();
        const Outcome outcome
            = wait(verb == "POST" ? manager.post(request, body) : manager.get(request), end);
        // Any answer tells the service's time, whatever its status.
        if (outcome.date)
            reportDate(*outcome.date, roundTrip.elapsed());
        if (outcome.redirect.isEmpty() || hop == maxRedirects)
            return outcome.body;
        request.setUrl(outcome.redirect);
        // As browsers do: 307 and 308 repeat the request, the others fetch the new address.
        if (outcome.status != 307 && outcome.status != 308) {
            verb = "GET";
            body.clear();
        }
    }
}

NetworkTransport::Outcome NetworkTransport::wait(QNetworkReply *started, QDeadlineTimer end)
{
    QPointer<QNetworkReply> reply(started);
    bool tooLarge = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > limits.maxBodyBytes || total > limits.maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    deadline.start(int(qMax<qint64>(0, end.remainingTime())));
    if (!reply->isFinished())
        loop.exec();
    // The manager may have gone with its owner while other events ran.
    if (!reply)
        return {};
    reply->disconnect();
    reply->deleteLater();
    if (tooLarge || !isAnswer(*reply)) {
        qCDebug(lcTransport) << "no answer from" << reply->url().toDisplayString() << reply->errorString();
        return {};
    }
    Outcome outcome;
    outcome.date = parseHttpDate(reply->rawHeader("Date"));
    outcome.body = reply->readAll();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer shorter than it announced was cut short, whatever its status.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() != outcome.body.size())
        || outcome.body.size() > limits.maxBodyBytes) {
        qCDebug(lcTransport) << "cut-short answer from" << reply->url().toDisplayString();
        return {};
    }
    const QByteArray location = reply->rawHeader("Location");
    if (outcome.status >= 300 && outcome.status < 400 && !location.isEmpty()) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        if (target.isValid() && (target.scheme() == u"http" || target.scheme() == u"https"))
            outcome.redirect = target;
    }
    return outcome;
}

} // namespace marovane
