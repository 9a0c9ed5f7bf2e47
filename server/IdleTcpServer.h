#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace marovane {

// The listening socket of the service. It closes connections that stay silent for `idleLimitMs`:
// keep-alive connections a client forgot, and connections the HTTP layer gave up on after
// a request it could not parse (it stops reading them without closing them).
class IdleTcpServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit IdleTcpServer(int idleLimitMs = 15000, QObject *parent = nullptr);

    int openConnections() const;

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QElapsedTimer lastActivity;
    };

    void sweep();
    void touch(QTcpSocket *socket);

    int idleLimitMs;
    QList<Connection> connections;
    QTimer sweeper;
};

} // namespace marovane
