#include "common/Clock.h"
#include "service/NetworkTransport.h"
#include "service/ServiceClient.h"

#include "FakeHttpServer.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QTest>

using namespace marovane;
using marovane::test::deadPort;
using marovane::test::FakeHttpServer;
using marovane::test::httpResponse;
using marovane::test::requestBody;

namespace {

QList<QByteArray> headerLines(const QByteArray &request)
{
    return request.left(request.indexOf("\r\n\r\n")).split('\n');
}

const TransportLimits testLimits {300, 600, 1024};

} // namespace

class TstTransport : public QObject
{
    Q_OBJECT

private slots:
    void postSendsHeadersInOrder();
    void postReturnsAnyAnsweredBody_data();
    void postReturnsAnyAnsweredBody();
    void failuresGiveNoBytes_data();
    void failuresGiveNoBytes();
    void refusedPort();
    void redirectsFollowed();
    void readUrlAlwaysFetches();
    void initializeAtDeadAddress();
};

void TstTransport::postSendsHeadersInOrder()
{
    FakeHttpServer server;
    NetworkTransport transport(testLimits);
    QCOMPARE(transport.post(server.url("/appinit.php"), "DATA=GETRAND?1714564800"), QByteArray("ok"));
    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    QVERIFY(request.startsWith("POST /appinit.php HTTP/1.1\r\n"));
    QVERIFY(request.endsWith("\r\n\r\nDATA=GETRAND?1714564800"));

    const QList<QPair<QByteArray, QByteArray>> expected {
        {"Accept", "*/*"},
        {"Accept-Language", "zh-CN"},
        {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Accept-Encoding", "deflate"},
        {"Connection", "Keep-Alive"},
        {"Cache-Control", "no-cache"},
    };
    QList<QPair<QByteArray, QByteArray>> sent;
    for (const QByteArray &line : headerLines(request)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        for (const auto &header : expected) {
            if (name.compare(header.first, Qt::CaseInsensitive) == 0)
                sent.append({name, line.mid(colon + 1).trimmed()});
        }
    }
    QCOMPARE(sent, expected);
}

void TstTransport::postReturnsAnyAnsweredBody_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("500") << QByteArray(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 11\r\n\r\nserver died")
                         << QByteArray("server died");
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")
                         << QByteArray("gone");
    // Statuses that Qt reports as errors of their own kinds, and a redirect that is not followed.
    for (const QByteArray &status :
        {QByteArray("400 Bad Request"), QByteArray("407 Proxy Authentication Required"),
            QByteArray("418 I'm a teapot"), QByteArray("503 Service Unavailable")}) {
        QTest::newRow(status.constData())
            << "HTTP/1.1 " + status + "\r\nContent-Length: 28\r\n\r\n{\"errcode\":\"7\",\"msg\":\"busy\"}"
            << QByteArray("{\"errcode\":\"7\",\"msg\":\"busy\"}");
    }
    QTest::newRow("302 without a location")
        << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\nmoved") << QByteArray("moved");
    QTest::newRow("302 to another scheme")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 5\r\n\r\nmoved")
        << QByteArray("moved");
    QTest::newRow("body until close")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n{\"errcode\":\"0\"}")
        << QByteArray("{\"errcode\":\"0\"}");
    QTest::newRow("exactly the cap") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n"
        + QByteArray(1024, 'a')) << QByteArray(1024, 'a');
}

void TstTransport::postReturnsAnyAnsweredBody()
{
    FakeHttpServer server;
    QFETCH(QByteArray, response);
    server.response = response;
    NetworkTransport transport(testLimits);
    QTEST(transport.post(server.url("/"), "DATA=00"), "body");
}

void TstTransport::failuresGiveNoBytes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("response");
    const QByteArray none;
    QTest::newRow("never answers") << int(FakeHttpServer::Mode::Silent) << none;
    QTest::newRow("stalls half-way") << int(FakeHttpServer::Mode::Stall) << none;
    QTest::newRow("drips past the deadline") << int(FakeHttpServer::Mode::Drip) << none;
    QTest::newRow("announced too large")
        << int(FakeHttpServer::Mode::Answer)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n" + QByteArray(1025, 'a'));
    QTest::newRow("too large without length")
        << int(FakeHttpServer::Mode::Answer)
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'a'));
    QTest::newRow("not HTTP") << int(FakeHttpServer::Mode::Answer) << QByteArray("garbage\r\n\r\n");
    QTest::newRow("302 to a dead address") << int(FakeHttpServer::Mode::Answer)
                                           << "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:"
            + QByteArray::number(deadPort()) + "/x\r\nContent-Length: 5\r\n\r\nmoved";
    QTest::newRow("error status cut short")
        << int(FakeHttpServer::Mode::Answer)
        << QByteArray(
               "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\nConnection: close\r\n\r\nhalf");
}

void TstTransport::failuresGiveNoBytes()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, response);
    FakeHttpServer server;
    server.mode = FakeHttpServer::Mode(mode);
    server.response = response;
    NetworkTransport transport(testLimits);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(transport.post(server.url("/"), "DATA=00"), QByteArray());
    // Generous margin over the deadline for a loaded machine; the point is that it does end.
    QVERIFY2(
        elapsed.elapsed() < testLimits.deadlineMs + 3000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(transport.readUrl(server.url("/")), QByteArray());
}

// A 302 is fetched at its new address with GET, a 307 is posted again; a loop of redirects ends.
void TstTransport::redirectsFollowed()
{
    FakeHttpServer server;
    server.answer = [](const QByteArray &request) -> QByteArray {
        if (request.startsWith("POST /moved "))
            return "HTTP/1.1 302 Found\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n";
        if (request.startsWith("POST /again "))
            return "HTTP/1.1 307 Temporary Redirect\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n";
        if (request.startsWith("POST /loop "))
            return "HTTP/1.1 307 Temporary Redirect\r\nLocation: /loop\r\nContent-Length: 4\r\n\r\nloop";
        return httpResponse(request.left(request.indexOf(' ')) + " " + requestBody(request));
    };
    NetworkTransport transport(testLimits);
    QCOMPARE(transport.post(server.url("/moved"), "DATA=1"), QByteArray("GET "));
    QCOMPARE(transport.post(server.url("/again"), "DATA=1"), QByteArray("POST DATA=1"));
    QCOMPARE(transport.post(server.url("/loop"), "DATA=1"), QByteArray("loop"));
    QCOMPARE(server.requests.size(), 2 + 2 + 1 + NetworkTransport::maxRedirects);
}

void TstTransport::refusedPort()
{
    const quint16 port = deadPort();
    NetworkTransport transport(testLimits);
    const QString url = QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(port);
    QCOMPARE(transport.post(url, "DATA=GETRAND?1"), QByteArray());
    QCOMPARE(transport.readUrl(url), QByteArray());
    QCOMPARE(transport.post(QString(), "DATA=1"), QByteArray());
    QCOMPARE(transport.readUrl("file:///etc/hostname"), QByteArray());
}

void TstTransport::readUrlAlwaysFetches()
{
    FakeHttpServer server;
    server.response
        = "HTTP/1.1 200 OK\r\nCache-Control: max-age=3600\r\nContent-Length: 11\r\n\r\n20240501123";
    NetworkTransport transport(testLimits);
    QCOMPARE(transport.readUrl(server.url("/newphase.txt")), QByteArray("20240501123"));
    QCOMPARE(transport.readUrl(server.url("/newphase.txt")), QByteArray("20240501123"));
    QCOMPARE(server.requests.size(), 2);
    QVERIFY(server.requests.first().startsWith("GET /newphase.txt HTTP/1.1\r\n"));

    // An address named by the service with characters that need escaping is escaped, not refused.
    QCOMPARE(transport.readUrl(server.url("/new phase.php?t={1}|2")), QByteArray("20240501123"));
    QVERIFY(server.requests.last().startsWith("GET /new%20phase.php?t=%7B1%7D%7C2 HTTP/1.1\r\n"));
}

void TstTransport::initializeAtDeadAddress()
{
    const quint16 port = deadPort();
    NetworkTransport transport(testLimits);
    ServiceClient client(
        transport, ProtocolConfig::fromFile(test::shippedProtocolConfig()), SystemClock::instance());
    QVERIFY(!client.initialize(QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(port), 2213));
    QCOMPARE(client.lastError(), QString("初始化连接服务器失败！：服务器访问失败! 错误代码：9999"));
}

QTEST_GUILESS_MAIN(TstTransport)
#include "tst_transport.moc"
