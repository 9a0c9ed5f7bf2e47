#include "GuardedTcpServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace marovane {

namespace {

// A socket that hands what it is given to the system at once instead of at the next turn of the
// event loop: a client that half-closes after its request makes the socket see the end of the
// stream in that same turn, and a socket at the end of its stream drops what it still holds.
class PromptSocket final : public QTcpSocket
{
public:
    using QTcpSocket::QTcpSocket;

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = QTcpSocket::writeData(data, length);
        if (written > 0)
            flush();
        return written;
    }
};

// True when a request head (request line and headers) asks to close the connection after its
// answer: "Connection: close", or HTTP/1.0 without "Connection: keep-alive".
bool asksToClose(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    bool http10 = lines.value(0).trimmed().endsWith("HTTP/1.0");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed().toLower();
        if (!line.startsWith("connection:"))
            continue;
        const QByteArray value = line.mid(11).trimmed();
        if (value.contains("close"))
            return true;
        if (value.contains("keep-alive"))
            http10 = false;
    }
    return http10;
}

} // namespace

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
    auto *socket = new PromptSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // An answer goes out in several writes (head, body), each sent at once: without this, a small
    // write would wait for the acknowledgement of the one before.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
    // The head of a request in what the HTTP layer has not read yet, when it comes in one piece as
    // clients send it; the connection of a head split across pieces is left open as before.
    const QByteArray pending = socket->peek(qMin<qint64>(socket->bytesAvailable(), 16 * 1024));
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd > 0)
        connection->closeAfterAnswer = asksToClose(pending.left(headEnd));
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
        if (connection->closeAfterAnswer) {
            // Once the HTTP layer has written the whole answer, which it does before it returns.
            connection->closeAfterAnswer = false;
            QMetaObject::invokeMethod(
                socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
        }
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
