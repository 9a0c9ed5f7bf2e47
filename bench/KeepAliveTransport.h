#pragma once

#include "service/HttpTransport.h"

#include <QTcpSocket>
#include <QUrl>

#include <memory>

// HTTP/1.1 over one kept-alive connection, blocking, for one thread, with nothing of the client's
// own transport around it: the benchmarks time the service, not the client. A connection the server
// closed is opened again once per exchange.
class KeepAliveTransport final : public marovane::HttpTransport
{
public:
    explicit KeepAliveTransport(int ioTimeoutMs = 5000)
        : ioTimeoutMs(ioTimeoutMs)
    {
    }

    // Blocking: each call is over before its task is returned (test::resultNow takes its result).
    QCoro::Task<QByteArray> post(QString url, QByteArray body) override
    {
        co_return exchange("POST", url, body);
    }
    QCoro::Task<QByteArray> readUrl(QString url) override { co_return exchange("GET", url, {}); }

    // The next exchange opens a new connection.
    void closeConnection() { socket.reset(); }

    int reconnects = 0;

private:
    QByteArray exchange(const QByteArray &method, const QString &address, const QByteArray &body);
    bool connectTo(const QUrl &url);
    bool send(const QByteArray &request);
    bool receive(QByteArray &body);

    int ioTimeoutMs;
    std::unique_ptr<QTcpSocket> socket;
};
