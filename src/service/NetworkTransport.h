#pragma once

#include "HttpTransport.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QUrl>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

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

// The HTTP transport on Qt Network. Each call suspends until its reply is in (resumed from the event
// loop, never inside the reply's own signal), so window events keep running meanwhile; a failed,
// timed-out, cut-short or oversized exchange gives empty bytes, an answer of any status its body. Redirects
// to http and https addresses are followed (at most maxRedirects of them); the body of one that cannot be
// followed is the answer.
class NetworkTransport final : public HttpTransport
{
public:
    explicit NetworkTransport(TransportLimits limits = {});

    // Sends the seven request headers of the service in their fixed order.
    QCoro::Task<QByteArray> post(QString url, QByteArray body) override;
    QCoro::Task<QByteArray> readUrl(QString url) override;
    void setDeadline(QDeadlineTimer deadline) override { callsEnd = deadline; }
    // Aborts the replies under way and resumes their callers at once with no answer; later calls
    // give no answer without being sent.
    void close() override;
    bool isClosed() const { return closed; }

    static constexpr int maxRedirects = 5;

private:
    struct Outcome
    {
        QByteArray body;
        QUrl redirect; // where a redirect answer points, when it is to be followed
        int status = 0;
        std::optional<qint64> date; // the Date header, Unix seconds
    };

    // A caller suspended until its reply finishes. The reply's finished signal resumes it from the
    // event loop; close() resumes it at once and marks it ended.
    struct Waiter
    {
        QNetworkReply *reply = nullptr;
        std::coroutine_handle<> caller;
        bool resumed = false;
        bool ended = false; // by close(): the reply is no longer the caller's to read
    };
    class ReplyFinished;

    QNetworkRequest makeRequest(const QString &url) const;
    QCoro::Task<QByteArray> exchange(QNetworkRequest request, QByteArray verb, QByteArray body);
    QCoro::Task<Outcome> finish(QNetworkReply *reply, QDeadlineTimer end);
    Outcome readOutcome(QNetworkReply &reply) const;
    void resume(const std::shared_ptr<Waiter> &waiter);

    TransportLimits limits;
    QDeadlineTimer callsEnd {QDeadlineTimer::Forever};
    QNetworkAccessManager manager;
    std::vector<std::shared_ptr<Waiter>> waiters;
    bool closed = false;
};

} // namespace marovane
