#include "IdleTcpServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace marovane {

IdleTcpServer::IdleTcpServer(int idleLimitMs, QObject *parent)
    : QTcpServer(parent)
    , idleLimitMs(idleLimitMs)
{
    sweeper.setInterval(std::max(100, idleLimitMs / 3));
    connect(&sweeper, &QTimer::timeout, this, &IdleTcpServer::sweep);
    sweeper.start();
}

int IdleTcpServer::openConnections() const
{
    return int(std::count_if(
        connections.cbegin(), connections.cend(), [](const Connection &c) { return !c.socket.isNull(); }));
}

void IdleTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    Connection connection {socket, {}};
    connection.lastActivity.start();
    connections.append(connection);
    // Connected before the HTTP layer sees the socket, so these run first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { touch(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { touch(socket); });
    addPendingConnection(socket);
}

void IdleTcpServer::touch(QTcpSocket *socket)
{
    for (Connection &connection : connections) {
        if (connection.socket == socket) {
            connection.lastActivity.restart();
            return;
        }
    }
}

void IdleTcpServer::sweep()
{
    for (Connection &connection : connections) {
        if (connection.socket && connection.lastActivity.hasExpired(idleLimitMs)) {
            QTcpSocket *socket = connection.socket;
            connection.socket.clear();
            socket->abort();
            // The HTTP layer takes every connection at once and deletes it when it disconnects,
            // unless it already let go of it; a second deleteLater is harmless. A connection
            // nobody took yet still belongs to the pending list, which deletes it itself.
            if (!hasPendingConnections())
                socket->deleteLater();
        }
    }
    connections.removeIf([](const Connection &c) { return c.socket.isNull(); });
}

} // namespace marovane
