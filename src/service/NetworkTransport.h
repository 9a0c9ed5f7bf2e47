#pragma once

#include "HttpTransport.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QUrl>

#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace marovane {

// Bounds of one HTTP exchange, so that no call keeps the window waiting for ever.
struct TransportLimits
{
    int transferTimeoutMs = 4000; // no byte moved for this long: give up
    int deadlineMs = 8000; // the whole exchange, connection included
    qint64 maxBodyBytes = 4 * 1024 * 1024; // a larger answer is no service reply
};

// The HTTP transport on Qt Network. Each call waits in a local event loop, so window events keep
// running meanwhile; a failed, timed-out, cut-short or oversized exchange gives empty bytes, an
// answer of any status its body. Redirects to http and https addresses are followed (at most
// maxRedirects of them); the body of one that cannot be followed is the answer.
class NetworkTransport final : public HttpTransport
{
public:
    explicit NetworkTransport(TransportLimits limits = {});

    // Sends the seven request headers of the service in their fixed order.
    QByteArray post(const QString &url, const QByteArray &body) override;
    QByteArray readUrl(const QString &url) override;
    void setDeadline(QDeadlineTimer deadline) override { callsEnd = deadline; }

    static constexpr int maxRedirects = 5;

private:
    struct Outcome
    {
        QByteArray body;
        QUrl redirect; // where a redirect answer points, when it is to be followed
        int status = 0;
        std::optional<qint64> date; // the Date header, Unix seconds
    };

    QNetworkRequest makeRequest(const QString &url) const;
    QByteArray exchange(QNetworkRequest request, QByteArray verb, QByteArray body);
    Outcome wait(QNetworkReply *started, QDeadlineTimer end);

    TransportLimits limits;
    QDeadlineTimer callsEnd {QDeadlineTimer::Forever};
    QNetworkAccessManager manager;
};

} // namespace marovane
