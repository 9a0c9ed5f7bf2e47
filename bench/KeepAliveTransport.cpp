/*
 * Sends one HTTP/1.1 request at a time over a socket kept open between calls, and returns the
 * answer's body, or an empty array when it fails. exchange writes the request text, then connectTo
 * reuses the open socket or opens a new one, send writes the request out and receive reads the
 * head and the body its Content-Length announces. When sending or receiving fails, the socket is
 * dropped and the request is tried once more on a new connection.
 */
#include "KeepAliveTransport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

QByteArray KeepAliveTransport::exchange(
    const QByteArray &method, const QString &address, const QByteArray &body)
{
    const QUrl url(address);
    const QByteArray path
        = url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toLatin1();
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " + url.host().toLatin1() + ':'
        + QByteArray::number(url.port(80)) + "\r\n";
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    // A kept-alive connection the server has closed only fails once used, so the second attempt
    // reconnects; a failed connect returns at once, with no retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connectTo(url))
            return {};
        QByteArray answer;
        if (send(request) && receive(answer))
            return answer;
        socket.reset();
    }
    return {};
}

bool KeepAliveTransport::connectTo(const QUrl &url)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        return true;
    // Only a socket replacing an earlier one counts, so the first connection is not a reconnect.
    if (socket)
        ++reconnects;
    socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(url.host(), quint16(url.port(80)));
    return socket->waitForConnected(ioTimeoutMs);
}

bool KeepAliveTransport::send(const QByteArray &request)
{
    socket->write(request);
    while (socket->bytesToWrite() > 0)
        if (!socket->waitForBytesWritten(ioTimeoutMs))
            return false;
    return true;
}

bool KeepAliveTransport::receive(QByteArray &body)
{
    QByteArray data;
    qsizetype headerEnd = -1;
    qint64 length = -1;
    // The whole answer must come within twice the timeout, even when each wait alone stays under
    // it.
    const QDeadlineTimer deadline(ioTimeoutMs * 2);
    while (!deadline.hasExpired()) {
        data += socket->readAll();
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            static const QRegularExpression lengthField(
                QStringLiteral("\r\ncontent-length:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthField.match(QString::fromLatin1(data.left(headerEnd + 2)));
            if (!match.hasMatch())
                return false; // only answers with a length are expected from the servers measured
            length = match.captured(1).toLongLong();
        }
        // With the head ending at 40 and a length of 5, 49 bytes are needed and the body is bytes
        // 44 to 48; bytes past it are dropped.
        if (headerEnd >= 0 && data.size() - headerEnd - 4 >= length) {
            body = data.mid(headerEnd + 4, length);
            return true;
        }
        if (!socket->waitForReadyRead(ioTimeoutMs))
            return false;
    }
    return false;
}
