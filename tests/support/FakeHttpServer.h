#pragma once

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

namespace marovane::test {

// A small HTTP server on 127.0.0.1 that answers in the way a test asks: properly (a fixed response, or
// one made for each request), never, stalling half-way, dripping bytes, or with too much. It records
// every request it read.
class FakeHttpServer : public QObject
{
public:
    enum class Mode { Answer, Silent, Stall, Drip };

    FakeHttpServer()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    Mode mode = Mode::Answer;
    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    std::function<QByteArray(const QByteArray &request)> answer;
    // When set, takes each request read in full in place of the mode, and answers (or not) on `socket`
    // itself: for failures the modes do not cover, such as a connection closed without a reply.
    std::function<void(QTcpSocket *socket, const QByteArray &request)> handle;
    QList<QByteArray> requests;

private:
    void accept()
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        requests.append(buffer.left(end + 4 + length));
        buffer.remove(0, end + 4 + length);
        if (handle)
            handle(socket, requests.last());
        else
            respond(socket);
    }

    void respond(QTcpSocket *socket)
    {
        switch (mode) {
        case Mode::Answer: {
            const QByteArray bytes = answer ? answer(requests.last()) : response;
            socket->write(bytes);
            if (bytes.contains("Connection: close"))
                socket->disconnectFromHost();
            break;
        }
        case Mode::Silent:
            break;
        case Mode::Stall:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
            break;
        case Mode::Drip: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(20);
            break;
        }
        }
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

// A loopback port where nothing listens any more.
inline quint16 deadPort()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost, 0))
        return 0;
    return closed.serverPort();
}

// An HTTP response with a body and its length.
inline QByteArray httpResponse(const QByteArray &body, const QByteArray &status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

// The body of a request.
inline QByteArray requestBody(const QByteArray &request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

} // namespace marovane::test
