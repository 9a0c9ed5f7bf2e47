#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace marovane {

// The listening socket of the service, with two limits the HTTP layer does not set:
// - a connection silent for `idleLimitMs` is closed: keep-alive connections a client forgot, and
//   connections the HTTP layer gave up on after a request it could not parse (it stops reading
//   them without closing them);
// - a connection that sends more than `requestLimit` bytes before it is answered is closed, since
//   the HTTP layer keeps a whole request in memory however long it is.
// It also ends connections the way HTTP asks, which the HTTP layer does not do by itself:
// - an answer leaves at once, so that a client that half-closes after its request still gets it
//   (the socket drops what it has not sent yet when it reads the end of the stream);
// - a request with "Connection: close", or HTTP/1.0 without keep-alive, is closed after its answer.
class GuardedTcpServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit GuardedTcpServer(
        int idleLimitMs = 15000, qint64 requestLimit = 1024 * 1024, QObject *parent = nullptr);

    int openConnections() const;

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QElapsedTimer lastActivity;
        qint64 unanswered = 0; // bytes received since the last bytes were sent
        bool closeAfterAnswer = false; // the request being answered asks to close
    };

    Connection *find(QTcpSocket *socket);
    void received(QTcpSocket *socket);
    void sent(QTcpSocket *socket);
    void close(Connection &connection);
    void sweep();

    int idleLimitMs;
    qint64 requestLimit;
    QList<Connection> connections;
    QTimer sweeper;
};

} // namespace marovane
