#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace marovane {

// How the service client reaches the plan service over HTTP. Both calls are coroutines: the caller
// goes on when the exchange is over, and the window keeps handling events meanwhile because nothing
// waits inside it. They give back the raw response body; empty bytes are the only failure signal.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    // POST a form-encoded body; the body of the answer whatever its status.
    virtual QCoro::Task<QByteArray> post(QString url, QByteArray body) = 0;
    // GET a URL, always from the network, never from a cache.
    virtual QCoro::Task<QByteArray> readUrl(QString url) = 0;
    // No call waits past this moment, whatever its own time limits; QDeadlineTimer::Forever lifts
    // the bound. A transport without time limits of its own may ignore it.
    virtual void setDeadline(QDeadlineTimer deadline) { Q_UNUSED(deadline) }
    // Ends every exchange under way at once, without an answer, and every later one before it is
    // sent: the owner of the callers is going, and what they await must finish while they still
    // exist. A transport that always answers at once has nothing to end.
    virtual void close() { }

    // Why the last exchange was not even tried, for the user: a peer this machine shows not to be
    // the service. Empty when the exchange was tried.
    QString refusalText() const { return refusal; }

    // Told of the service's clock: the Date of an answer (Unix seconds) that took `roundTripMs` and
    // has just come in.
    using DateObserver = std::function<void(qint64 serviceSeconds, qint64 roundTripMs)>;
    void setDateObserver(DateObserver observer) { dateObserver = std::move(observer); }

protected:
    void setRefusalText(const QString &text) { refusal = text; }
    void reportDate(qint64 serviceSeconds, qint64 roundTripMs) const
    {
        if (dateObserver)
            dateObserver(serviceSeconds, roundTripMs);
    }

private:
    DateObserver dateObserver;
    QString refusal;
};

} // namespace marovane
