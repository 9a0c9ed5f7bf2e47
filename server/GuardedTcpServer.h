#pragma once

#include "ServiceLimits.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace marovane {

class Clock;

// The listening socket of the service, with the limits the HTTP layer does not set (ConnectionLimits):
// - connections beyond the cap of their address or of all are closed as soon as they are accepted;
// - a request must arrive whole within the request deadline however it trickles in, and a
//   kept-alive connection with no request under way is closed after the idle limit; this also ends
//   the connections the HTTP layer gave up on after a request it could not parse (it stops reading
//   them without closing them);
// - a request whose head or body is too large, whose body comes without its length, or that would
//   take more than its share of the memory all requests hold, is answered with an HTTP error by
//   this server and the rest of it is read and dropped, never handed to the HTTP layer (which
//   keeps a whole request in memory).
// It also ends connections the way HTTP asks, which the HTTP layer does not do by itself:
// - an answer leaves at once (in one piece, in the turn that read the request), so that a client
//   that half-closes after its request still gets it (the socket drops what it has not sent yet
//   when it reads the end of the stream);
// - a request with "Connection: close", or HTTP/1.0 without keep-alive, is closed after its answer.
class GuardedTcpServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit GuardedTcpServer(ConnectionLimits limits = {}, QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    // The answers this server writes itself carry this clock's time in their Date header.
    void setClock(const Clock *clock) { this->clock = clock; }

    int openConnections() const { return int(connections.size()); }
    // Bytes the requests under way hold beyond their reserved share, out of the shared budget.
    qint64 sharedBytesInUse() const { return sharedInUse; }
    // The number that names a socket's connection while it lives, never reused, nor given by another
    // server of the process; 0 for a socket no such server accepted.
    static quint64 connectionId(const QTcpSocket *socket);

Q_SIGNALS:
    // The connection `id` has ended; its socket is gone.
    void connectionEnded(quint64 id);

protected:
    void incomingConnection(qintptr handle) override;

private:
    class Connection;
    friend class Connection;

    void received(Connection *connection);
    void sent(Connection *connection);
    void refuse(Connection *connection, int status, const char *reason);
    void charge(Connection *connection, qint64 unanswered);
    void close(Connection *connection);
    void forget(Connection *connection);
    void sweep();
    qint64 headReadBytes() const;
    qint64 requestReadBytes() const;

    static constexpr qint64 refusedReadBytes = 4096;

    ConnectionLimits limits;
    const Clock *clock = nullptr;
    QHash<quint64, Connection *> connections;
    QHash<QHostAddress, int> perAddress;
    qint64 sharedInUse = 0;
    QTimer sweeper;
};

} // namespace marovane
