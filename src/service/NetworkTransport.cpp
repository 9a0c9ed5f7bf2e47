#include "NetworkTransport.h"

#include "common/WebAddress.h"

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

// An answer with an HTTP status carries a body worth returning, error page or not; failures below
// HTTP (refused, reset, timed out, cut short) do not.
bool isAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    return error == QNetworkReply::NoError || (error >= 200 && error < 300) || (error >= 400 && error < 500);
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
    return wait(manager.post(request, body));
}

QByteArray NetworkTransport::readUrl(const QString &url)
{
    QNetworkRequest request = makeRequest(url);
    if (!request.url().isValid())
        return {};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return wait(manager.get(request));
}

QNetworkRequest NetworkTransport::makeRequest(const QString &url) const
{
    // Addresses come from the service; characters a browser would escape (blanks, "|", "{") are
    // escaped here too rather than refused.
    QNetworkRequest request(parseWebAddress(url));
    request.setTransferTimeout(limits.transferTimeoutMs);
    return request;
}

QByteArray NetworkTransport::wait(QNetworkReply *started)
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
    deadline.start(limits.deadlineMs);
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
    const QByteArray body = reply->readAll();
    return body.size() > limits.maxBodyBytes ? QByteArray() : body;
}

} // namespace marovane
