#include "GuardedTcpServer.h"

#include "RequestHead.h"
#include "common/Clock.h"
#include "common/HttpDate.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcGuard, "marovane.server.connections", QtFatalMsg)

// Connection numbers for all the servers of the process: the call keys of a service that listens on
// several ports are held by connection number.
std::atomic<quint64> lastConnectionId {0};
} // namespace

// One accepted connection, with what the server keeps of it.
//
// It hands what it is given to the system at once instead of at the next turn of the event loop: a
// client that half-closes after its request makes the socket see the end of the stream in that same
// turn, and a socket at the end of its stream drops what it still holds. While a request is handled
// (inside the socket's readyRead), the pieces of the answer (status line, headers, body) are held and
// handed over together when the HTTP layer is done with the signal, still in that same turn: one send
// for the answer instead of one for every piece.
class GuardedTcpServer::Connection final : public QTcpSocket
{
public:
    enum class Phase {
        Opened, // no byte yet: the first request's deadline runs from the opening
        Receiving, // a request under way: its deadline runs from its first byte
        Idle, // answered, kept alive for the next request
        Refused, // answered by the server itself; what still comes is dropped
    };

    explicit Connection(GuardedTcpServer *server)
        : QTcpSocket(server)
        , server(server)
    {
    }
    ~Connection() override
    {
        if (server)
            server->forget(this);
    }

    void hold() { held = true; }
    void release()
    {
        held = false;
        if (bytesToWrite() > 0)
            flush();
    }
    void stopSending()
    {
        if (sendingStopped)
            return;
        sendingStopped = true;
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(socketDescriptor()), SD_SEND);
#else
        ::shutdown(int(socketDescriptor()), SHUT_WR);
#endif
    }

    GuardedTcpServer *server; // cleared when the server goes first
    quint64 id = 0; // 0 once forgotten
    QHostAddress peer;
    Phase phase = Phase::Opened;
    QElapsedTimer since; // the start of the phase's time limit
    qint64 unanswered = 0; // bytes received since the last answer
    QByteArray head; // the request head so far, until it is complete
    bool headSeen = false;
    bool closeAfterAnswer = false; // the request being answered asks to close
    bool releaseConnected = false; // the held answer is sent after the HTTP layer's handler

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = QTcpSocket::writeData(data, length);
        if (written > 0 && !held)
            flush();
        return written;
    }

private:
    bool held = false;
    bool sendingStopped = false;
};

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits, QObject *parent)
    : QTcpServer(parent)
    , limits(limits)
{
    setListenBacklogSize(limits.listenBacklog);
    // Out of descriptors (or another resource), QTcpServer stops accepting until told to resume; it
    // is told again a little later, when connections may have ended.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qCDebug(lcGuard) << "cannot accept a connection:" << error;
        QTimer::singleShot(100, this, [this] { resumeAccepting(); });
    });
    const int shortest = std::min({limits.requestDeadlineMs, limits.idleLimitMs, limits.refusalLingerMs});
    sweeper.setInterval(std::clamp(shortest / 10, 20, 1000));
    connect(&sweeper, &QTimer::timeout, this, &GuardedTcpServer::sweep);
    sweeper.start();
}

GuardedTcpServer::~GuardedTcpServer()
{
    for (Connection *connection : std::as_const(connections))
        connection->server = nullptr;
}

// What a connection's socket takes from the system at a time, so that the server reads no more of
// what a client sends than it lets through: until the head of a request has come, a little more
// than a head may be; then room for the whole request (twice the largest, so that the start of the
// next one finds room too); once refused, a little at a time.
qint64 GuardedTcpServer::headReadBytes() const
{
    return std::max(limits.reservedRequestBytes, limits.headBytes + 4);
}

qint64 GuardedTcpServer::requestReadBytes() const
{
    return 2 * (limits.headBytes + limits.bodyBytes);
}

quint64 GuardedTcpServer::connectionId(const QTcpSocket *socket)
{
    const auto *connection = dynamic_cast<const Connection *>(socket);
    return connection ? connection->id : 0;
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *connection = new Connection(this);
    if (!connection->setSocketDescriptor(handle)) {
        delete connection;
        return;
    }
    const QHostAddress peer = connection->peerAddress();
    if (connections.size() >= limits.connections || perAddress.value(peer) >= limits.connectionsPerAddress) {
        qCDebug(lcGuard) << "closed a connection beyond the cap," << connections.size() << "open";
        connection->abort();
        delete connection;
        return;
    }
    connection->id = ++lastConnectionId;
    connection->peer = peer;
    connection->since.start();
    connections.insert(connection->id, connection);
    ++perAddress[peer];
    // An answer goes out in several writes (head, body), each sent at once: without this, a small
    // write would wait for the acknowledgement of the one before.
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connection->setReadBufferSize(headReadBytes());
    // Connected before the HTTP layer sees the socket, so these run before it reads.
    connect(connection, &QTcpSocket::readyRead, this, [this, connection] { received(connection); });
    connect(connection, &QTcpSocket::bytesWritten, this, [this, connection] { sent(connection); });
    addPendingConnection(connection);
}

void GuardedTcpServer::charge(Connection *connection, qint64 unanswered)
{
    const auto beyondShare
        = [this](qint64 bytes) { return std::max<qint64>(0, bytes - limits.reservedRequestBytes); };
    sharedInUse += beyondShare(unanswered) - beyondShare(connection->unanswered);
    connection->unanswered = unanswered;
}

void GuardedTcpServer::received(Connection *connection)
{
    if (connection->phase == Connection::Phase::Refused) {
        connection->skip(connection->bytesAvailable());
        return;
    }
    const qint64 available = connection->bytesAvailable();
    if (available <= 0)
        return;
    if (connection->phase == Connection::Phase::Idle)
        connection->since.restart();
    connection->phase = Connection::Phase::Receiving;
    charge(connection, connection->unanswered + available);

    // The head of the request, from what the HTTP layer has not read yet; it may come in pieces.
    if (!connection->headSeen) {
        const qsizetype searched = connection->head.size();
        connection->head += connection->peek(std::min(available, limits.headBytes + 4 - searched));
        const qsizetype end = RequestHead::endOf(connection->head, std::max<qsizetype>(0, searched - 2));
        if (end >= 0) {
            const RequestHead head = RequestHead::read(connection->head.left(end));
            connection->headSeen = true;
            connection->head = QByteArray();
            connection->closeAfterAnswer = head.closeAfterAnswer;
            if (head.contentLength && *head.contentLength > limits.bodyBytes)
                return refuse(connection, 413, "Payload Too Large");
            // A body whose length is known only at its end could be refused only once it has come
            // in, the largest allowed, and it would all be buffered meanwhile; the service's clients
            // send the length of every body.
            if (head.transferEncoding)
                return refuse(connection, 411, "Length Required");
            connection->setReadBufferSize(requestReadBytes());
        } else if (connection->head.size() > limits.headBytes) {
            return refuse(connection, 431, "Request Header Fields Too Large");
        }
    }
    if (connection->unanswered > limits.headBytes + limits.bodyBytes)
        return refuse(connection, 413, "Payload Too Large");
    if (sharedInUse > limits.sharedRequestBytes && connection->unanswered > limits.reservedRequestBytes)
        return refuse(connection, 503, "Service Unavailable");

    // The release is connected after the HTTP layer's own handler of the signal, so it runs once
    // the answer is written; a slot connected during an emission only runs from the next one on.
    if (connection->releaseConnected) {
        connection->hold();
    } else {
        connect(connection, &QTcpSocket::readyRead, connection, [connection] { connection->release(); });
        connection->releaseConnected = true;
    }
}

void GuardedTcpServer::refuse(Connection *connection, int status, const char *reason)
{
    qCDebug(lcGuard) << "refused a request of" << connection->unanswered << "bytes so far with" << status;
    charge(connection, 0);
    connection->phase = Connection::Phase::Refused;
    connection->since.restart();
    // The HTTP layer sees nothing more of this connection: it would keep the request in memory.
    QObject::disconnect(connection, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(connection, &QTcpSocket::readyRead, this, [this, connection] { received(connection); });
    if (connection->isTransactionStarted())
        connection->commitTransaction();
    connection->skip(connection->bytesAvailable());
    connection->setReadBufferSize(refusedReadBytes);

    const QByteArray body = QByteArray::number(status) + ' ' + reason + '\n';
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (clock)
        answer += "Date: " + formatHttpDate(clock->now()) + "\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n";
    if (status == 503)
        answer += "Retry-After: 1\r\n";
    answer += "\r\n" + body;
    connection->write(answer);
    connection->release();
    // The end of the stream follows the answer; the client's rest is read and dropped meanwhile, so
    // that closing on unread bytes does not reset the connection before the client has the answer.
    if (connection->bytesToWrite() == 0)
        connection->stopSending();
}

void GuardedTcpServer::sent(Connection *connection)
{
    if (connection->phase == Connection::Phase::Refused) {
        if (connection->bytesToWrite() == 0)
            connection->stopSending();
        return;
    }
    charge(connection, 0);
    connection->phase = Connection::Phase::Idle;
    connection->since.restart();
    connection->head = QByteArray();
    connection->headSeen = false;
    connection->setReadBufferSize(headReadBytes());
    if (connection->closeAfterAnswer) {
        // Once the HTTP layer has written the whole answer, which it does before it returns.
        connection->closeAfterAnswer = false;
        QMetaObject::invokeMethod(
            connection, [connection] { connection->disconnectFromHost(); }, Qt::QueuedConnection);
    }
}

void GuardedTcpServer::forget(Connection *connection)
{
    if (connection->id == 0)
        return;
    const quint64 id = connection->id;
    connection->id = 0;
    charge(connection, 0);
    connections.remove(id);
    const auto count = perAddress.find(connection->peer);
    if (count != perAddress.end() && --*count <= 0)
        perAddress.erase(count);
    emit connectionEnded(id);
}

void GuardedTcpServer::close(Connection *connection)
{
    forget(connection);
    connection->abort();
    // The HTTP layer takes every connection at once and deletes it when it disconnects, unless it
    // already let go of it; a second deleteLater is harmless. A connection nobody took yet still
    // belongs to the pending list, which deletes it itself.
    if (!hasPendingConnections())
        connection->deleteLater();
}

void GuardedTcpServer::sweep()
{
    QList<Connection *> expired;
    for (Connection *connection : std::as_const(connections)) {
        int limit = limits.requestDeadlineMs;
        if (connection->phase == Connection::Phase::Idle)
            limit = limits.idleLimitMs;
        else if (connection->phase == Connection::Phase::Refused)
            limit = limits.refusalLingerMs;
        // A connection the client closed, which the HTTP layer no longer deletes once it gave up on it.
        if (connection->since.hasExpired(limit) || connection->state() == QAbstractSocket::UnconnectedState)
            expired.append(connection);
    }
    for (Connection *connection : std::as_const(expired))
        close(connection);
}

} // namespace marovane
