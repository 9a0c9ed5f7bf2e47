#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace marovane {

// How the service client reaches the plan service over HTTP. Both calls block the caller until the
// exchange is over (the real one lets window events run meanwhile) and give back the raw response
// body; empty bytes are the only failure signal.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    // POST a form-encoded body; the body of the answer whatever its status.
    virtual QByteArray post(const QString &url, const QByteArray &body) = 0;
    // GET a URL, always from the network, never from a cache.
    virtual QByteArray readUrl(const QString &url) = 0;
    // No call waits past this moment, whatever its own time limits; QDeadlineTimer::Forever lifts
    // the bound. A transport without time limits of its own may ignore it.
    virtual void setDeadline(QDeadlineTimer deadline) { Q_UNUSED(deadline) }
};

} // namespace marovane
