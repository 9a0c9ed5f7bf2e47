#include "GuardedTcpServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace marovane {

GuardedTcpServer::GuardedTcpServer(int idleLimitMs, qint64 requestLimit, QObject *parent)
    : QTcpServer(parent)
    , idleLimitMs(idleLimitMs)
    , requestLimit(requestLimit)
{
    sweeper.setInterval(std::max(50, idleLimitMs / 3));
    connect(&sweeper, &QTimer::timeout, this, &GuardedTcpServer::sweep);
    sweeper.start();
}

int GuardedTcpServer::openConnections() const
{
    return int(std::count_if(
        connections.cbegin(), connections.cend(), [](const Connection &c) { return !c.socket.isNull(); }));
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    Connection connection {socket, {}, 0};
    connection.lastActivity.start();
    connections.append(connection);
    // Connected before the HTTP layer sees the socket, so these run before it reads.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sent(socket); });
    addPendingConnection(socket);
}

GuardedTcpServer::Connection *GuardedTcpServer::find(QTcpSocket *socket)
{
    const auto it = std::find_if(
        connections.begin(), connections.end(), [socket](const Connection &c) { return c.socket == socket; });
    return it == connections.end() ? nullptr : &*it;
}

void GuardedTcpServer::received(QTcpSocket *socket)
{
    Connection *connection = find(socket);
    if (!connection)
        return;
    connection->lastActivity.restart();
    connection->unanswered += socket->bytesAvailable();
    if (connection->unanswered > requestLimit) {
        // Closed once the HTTP layer is done with this signal, not in the middle of it.
        QMetaObject::invokeMethod(
            this,
            [this, guarded = QPointer<QTcpSocket>(socket)] {
                if (Connection *over = guarded ? find(guarded) : nullptr)
                    close(*over);
            },
            Qt::QueuedConnection);
    }
}

void GuardedTcpServer::sent(QTcpSocket *socket)
{
    if (Connection *connection = find(socket)) {
        connection->lastActivity.restart();
        connection->unanswered = 0;
    }
}

void GuardedTcpServer::close(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    connection.socket.clear();
    socket->abort();
    // The HTTP layer takes every connection at once and deletes it when it disconnects, unless it
    // already let go of it; a second deleteLater is harmless. A connection nobody took yet still
    // belongs to the pending list, which deletes it itself.
    if (!hasPendingConnections())
        socket->deleteLater();
}

void GuardedTcpServer::sweep()
{
    for (Connection &connection : connections) {
        if (connection.socket && connection.lastActivity.hasExpired(idleLimitMs))
            close(connection);
    }
    connections.removeIf([](const Connection &c) { return c.socket.isNull(); });
}

} // namespace marovane
