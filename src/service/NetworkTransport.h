#pragma once

#include "HttpTransport.h"

#include <QNetworkAccessManager>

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
// running meanwhile; a failed, timed-out or oversized exchange gives empty bytes.
class NetworkTransport final : public HttpTransport
{
public:
    explicit NetworkTransport(TransportLimits limits = {});

    // Sends the seven request headers of the service in their fixed order.
    QByteArray post(const QString &url, const QByteArray &body) override;
    QByteArray readUrl(const QString &url) override;

private:
    QNetworkRequest makeRequest(const QString &url) const;
    QByteArray wait(QNetworkReply *started);

    TransportLimits limits;
    QNetworkAccessManager manager;
};

} // namespace marovane
