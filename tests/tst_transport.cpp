/*
 * Exercises NetworkTransport against a local FakeHttpServer, and ListenerOwner against
 * hand-written and live kernel socket tables. Each test builds its own server and transport. A
 * call returns a QCoro task that QCoro::waitFor drives on the event loop until it settles. The
 * server records each raw request it receives, so a test can check what went on the wire. Failed
 * calls must yield an empty byte array, while a fully answered body comes back whatever its
 * status. The Linux-only tests compare socket owners from two kernel sources and show a listener
 * of another uid being refused, down to ServiceClient's error text.
 */
#include "common/Clock.h"
#include "service/ListenerOwner.h"
#include "service/NetworkTransport.h"
#include "service/ServiceClient.h"

#include "FakeHttpServer.h"
#include "TestFiles.h"
#include "TestHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#ifdef Q_OS_LINUX
#include <grp.h>
#include <unistd.h>
#endif

using namespace marovane;
using marovane::test::deadPort;
using marovane::test::FakeHttpServer;
using marovane::test::httpResponse;
using marovane::test::requestBody;

namespace {

// Cuts the raw request at the first blank line and splits on '\n'. The request line comes first,
// and each line keeps its trailing '\r', which callers drop by trimming the value.
QList<QByteArray> headerLines(const QByteArray &request)
{
    return request.left(request.indexOf("\r\n\r\n")).split('\n');
}

// Shared limits for most tests. The third value, 1024, is the largest body accepted: the 1024-byte
// answer in "exactly the cap" passes and the 1025-byte one fails. The timing check bounds each
// failure by deadlineMs plus a margin.
const TransportLimits testLimits {300, 600, 1024};

} // namespace

// Each private slot is one QtTest case. A slot ending in _data fills a table, and the slot of the
// same name runs once per row, reading it through QFETCH and QTEST.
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
    void callSuspendsItsCaller();
    void closeEndsCallsUnderWay();
    void redirectsFollowed();
    void readUrlAlwaysFetches();
    void initializeAtDeadAddress();
    void listenerOwners_data();
    void listenerOwners();
    void machineListenersMatchTables();
    void anotherUsersListenerRefused();
};

void TstTransport::postSendsHeadersInOrder()
{
    FakeHttpServer server;
    NetworkTransport transport(testLimits);
    // The fake server answers "ok" when nothing else is configured, so this body shows the post
    // completed. The text after DATA= must reach the server unchanged.
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/appinit.php"), "DATA=GETRAND?1714564800")),
        QByteArray("ok"));
    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    QVERIFY(request.startsWith("POST /appinit.php HTTP/1.1\r\n"));
    QVERIFY(request.endsWith("\r\n\r\nDATA=GETRAND?1714564800"));

    // Compared element by element, so the transport must send these headers in exactly this order
    // and with exactly these values.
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
    // Only headers named in expected are collected, matched case-insensitively. Any other header
    // is ignored, but a repeated expected header adds a second entry and fails the comparison.
    for (const QByteArray &line : headerLines(request)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        for (const auto &header : expected) {
            if (name.compare(header.first, Qt::CaseInsensitive) == 0)
                sent.append({name, line.mid(colon + 1).trimmed()});
        }
    }
    // trimmed() above removes the leading blank and the trailing '\r' from each value before it is
    // compared here.
    QCOMPARE(sent, expected);
}

// Each row pairs a complete raw response with the body post must return. Error statuses,
// unfollowed redirects and a body ended by closing the connection must all still hand back their
// bytes.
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
    // An ftp Location is not followed, so the 302's own body is the result. The 302 to a dead http
    // address in failuresGiveNoBytes is followed instead, and fails.
    QTest::newRow("302 to another scheme")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 5\r\n\r\nmoved")
        << QByteArray("moved");
    // HTTP/1.0 with no Content-Length: the body ends when the server closes the connection, and it
    // still counts as complete.
    QTest::newRow("body until close")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n{\"errcode\":\"0\"}")
        << QByteArray("{\"errcode\":\"0\"}");
    // Equal to the 1024 cap in testLimits, so it is accepted; one byte more fails in
    // failuresGiveNoBytes.
    QTest::newRow("exactly the cap") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n"
        + QByteArray(1024, 'a')) << QByteArray(1024, 'a');
}

void TstTransport::postReturnsAnyAnsweredBody()
{
    FakeHttpServer server;
    QFETCH(QByteArray, response);
    server.response = response;
    NetworkTransport transport(testLimits);
    // QTEST compares the result directly against the row's body column.
    QTEST(QCoro::waitFor(transport.post(server.url("/"), "DATA=00")), "body");
}

void TstTransport::failuresGiveNoBytes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("response");
    const QByteArray none;
    // The three timing modes are given an empty response; their rows test only that the call ends.
    QTest::newRow("never answers") << int(FakeHttpServer::Mode::Silent) << none;
    QTest::newRow("stalls half-way") << int(FakeHttpServer::Mode::Stall) << none;
    QTest::newRow("drips past the deadline") << int(FakeHttpServer::Mode::Drip) << none;
    // 1025 bytes, announced and sent: one over the cap, so the call fails even though the answer
    // is complete.
    QTest::newRow("announced too large")
        << int(FakeHttpServer::Mode::Answer)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n" + QByteArray(1025, 'a'));
    // With no length header, only the bytes actually read can be measured; 5000 of them exceed the
    // 1024 cap.
    QTest::newRow("too large without length")
        << int(FakeHttpServer::Mode::Answer)
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'a'));
    QTest::newRow("not HTTP") << int(FakeHttpServer::Mode::Answer) << QByteArray("garbage\r\n\r\n");
    // An http Location is followed. The refused connection at deadPort then fails the whole call,
    // rather than returning the 302's "moved".
    QTest::newRow("302 to a dead address") << int(FakeHttpServer::Mode::Answer)
                                           << "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:"
            + QByteArray::number(deadPort()) + "/x\r\nContent-Length: 5\r\n\r\nmoved";
    // Content-Length says 100 but only 4 bytes arrive before the close. An incomplete body fails
    // even for an error status whose full body would otherwise be returned.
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
    // An empty result is the failure signal. The timer shows that a silent, stalling or dripping
    // server cannot hold the call much past its deadline.
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/"), "DATA=00")), QByteArray());
    // Generous margin over the deadline for a loaded machine; the point is that it does end.
    QVERIFY2(
        elapsed.elapsed() < testLimits.deadlineMs + 3000, qPrintable(QString::number(elapsed.elapsed())));
    // The same server setup must also fail a GET made through readUrl.
    QCOMPARE(QCoro::waitFor(transport.readUrl(server.url("/"))), QByteArray());
}

// A 302 is fetched at its new address with GET, a 307 is posted again; a loop of redirects ends.
void TstTransport::redirectsFollowed()
{
    FakeHttpServer server;
    // For requests that are not redirected, the handler answers with the request's method and its
    // body. The result therefore tells which method reached /here and whether the body came along.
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
    // The 302 turns the POST into a GET without a body, so the echo is "GET " with nothing after
    // the space.
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/moved"), "DATA=1")), QByteArray("GET "));
    // The 307 keeps both the method and the body when it re-sends to /here.
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/again"), "DATA=1")), QByteArray("POST DATA=1"));
    // /loop redirects to itself. After maxRedirects follows the transport stops and returns the
    // last 307's own body, "loop".
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/loop"), "DATA=1")), QByteArray("loop"));
    // Worked count: /moved then /here makes 2, /again then /here makes 2, and /loop is asked once
    // plus once per followed redirect, 1 + maxRedirects.
    QCOMPARE(server.requests.size(), 2 + 2 + 1 + NetworkTransport::maxRedirects);
}

void TstTransport::refusedPort()
{
    const quint16 port = deadPort();
    NetworkTransport transport(testLimits);
    const QString url = QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(port);
    // Nothing listens on deadPort, so both the POST and the GET end empty.
    QCOMPARE(QCoro::waitFor(transport.post(url, "DATA=GETRAND?1")), QByteArray());
    QCOMPARE(QCoro::waitFor(transport.readUrl(url)), QByteArray());
    // An empty URL and a file: URL both give an empty result; readUrl does not read local files.
    QCOMPARE(QCoro::waitFor(transport.post(QString(), "DATA=1")), QByteArray());
    QCOMPARE(QCoro::waitFor(transport.readUrl("file:///etc/hostname")), QByteArray());
}

// A call hands control back at once; the caller goes on from the event loop once the answer is in,
// and other events run in between.
void TstTransport::callSuspendsItsCaller()
{
    FakeHttpServer server;
    server.mode = FakeHttpServer::Mode::Silent;
    NetworkTransport transport(testLimits);
    // The task exists before any answer. With the server Silent, it cannot be ready yet.
    QCoro::Task<QByteArray> call = transport.post(server.url("/"), "DATA=1");
    QVERIFY(!call.isReady());
    // QTRY_COMPARE spins the event loop until the request arrives. This shows the call made
    // progress while the test kept control.
    QTRY_COMPARE(server.requests.size(), 1);
    QVERIFY(!call.isReady());
    server.mode = FakeHttpServer::Mode::Answer;
    // A second call is answered while the first is still waiting, so calls on one transport do not
    // block each other.
    QCOMPARE(QCoro::waitFor(transport.post(server.url("/"), "DATA=2")), QByteArray("ok"));
    // The first call ends empty once its deadline passes, because the server never answered it.
    QCOMPARE(QCoro::waitFor(call), QByteArray());
}

// Closing ends the calls under way at once, without an answer, and sends no later call.
void TstTransport::closeEndsCallsUnderWay()
{
    FakeHttpServer server;
    server.mode = FakeHttpServer::Mode::Silent;
    // With 60000 ms limits, only close() can end these calls within the test's time.
    NetworkTransport transport(TransportLimits {60000, 60000, 1024});
    QCoro::Task<QByteArray> first = transport.post(server.url("/"), "DATA=1");
    QCoro::Task<QByteArray> second = transport.readUrl(server.url("/"));
    QTRY_COMPARE(server.requests.size(), 2);
    transport.close();
    // Both tasks are ready as soon as close() returns, with no event-loop turn in between.
    QVERIFY(first.isReady());
    QVERIFY(second.isReady());
    QCOMPARE(QCoro::waitFor(first), QByteArray());
    QCOMPARE(QCoro::waitFor(second), QByteArray());
    server.mode = FakeHttpServer::Mode::Answer;
    // After close, a new call settles at once with no bytes.
    QCoro::Task<QByteArray> later = transport.post(server.url("/"), "DATA=2");
    QVERIFY(later.isReady());
    QCOMPARE(QCoro::waitFor(later), QByteArray());
    // qWait runs the event loop for 100 ms, so a request sent late would have time to arrive. The
    // count must stay at the two requests made before close.
    QTest::qWait(100);
    QCOMPARE(server.requests.size(), 2);
}

void TstTransport::readUrlAlwaysFetches()
{
    FakeHttpServer server;
    // The response allows caching for an hour, yet the second readUrl must still reach the server.
    server.response
        = "HTTP/1.1 200 OK\r\nCache-Control: max-age=3600\r\nContent-Length: 11\r\n\r\n20240501123";
    NetworkTransport transport(testLimits);
    QCOMPARE(QCoro::waitFor(transport.readUrl(server.url("/newphase.txt"))), QByteArray("20240501123"));
    QCOMPARE(QCoro::waitFor(transport.readUrl(server.url("/newphase.txt"))), QByteArray("20240501123"));
    QCOMPARE(server.requests.size(), 2);
    QVERIFY(server.requests.first().startsWith("GET /newphase.txt HTTP/1.1\r\n"));

    // An address named by the service with characters that need escaping is escaped, not refused.
    QCOMPARE(
        QCoro::waitFor(transport.readUrl(server.url("/new phase.php?t={1}|2"))), QByteArray("20240501123"));
    // Worked escape: a space becomes %20, { and } become %7B and %7D, and | becomes %7C;
    // everything else is sent as given.
    QVERIFY(server.requests.last().startsWith("GET /new%20phase.php?t=%7B1%7D%7C2 HTTP/1.1\r\n"));
}

void TstTransport::initializeAtDeadAddress()
{
    const quint16 port = deadPort();
    NetworkTransport transport(testLimits);
    // ServiceClient runs on the same transport, with the protocol config shipped with the program
    // and the real clock.
    ServiceClient client(
        transport, ProtocolConfig::fromFile(test::shippedProtocolConfig()), SystemClock::instance());
    QVERIFY(!QCoro::waitFor(
        client.initialize(QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(port), 2213)));
    // The exact message the client keeps for an unreachable server, ending with its error code.
    QCOMPARE(client.lastError(), QString("初始化连接服务器失败！：服务器访问失败! 错误代码：9999"));
}

// Socket tables as the kernel writes them on a little-endian machine: 127.0.0.1 is 0100007F,
// 127.0.0.93 is 5D00007F, port 19300 is 4B64.
void TstTransport::listenerOwners_data()
{
    // Each row holds one table line, whether it comes from the IPv6 table, the address asked
    // about, and the uids expected for port 19300.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("v6");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<uint>>("owners");
    // The remainder of a table line after the local address: remote address, state 0A (listening),
    // the queue fields, and then the uid column, 1001. rest6 carries uid 1002 for the IPv6 table.
    const QByteArray rest
        = " 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 4242 1 0 100 0 0 10 0";
    const QByteArray rest6
        = " 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1002"
          "        0 4243 1 0 100 0 0 10 0";
    QTest::newRow("bound to the address")
        << "   0: 0100007F:4B64" + rest << false << "127.0.0.1" << QList<uint> {1001};
    QTest::newRow("another loopback address")
        << "   0: 5D00007F:4B64" + rest << false << "127.0.0.1" << QList<uint> {};
    QTest::newRow("any address") << "   0: 00000000:4B64" + rest << false << "127.0.0.93"
                                 << QList<uint> {1001};
    QTest::newRow("another port") << "   0: 0100007F:4B00" + rest << false << "127.0.0.1" << QList<uint> {};
    QByteArray connected = "   0: 0100007F:4B64" + rest;
    // State 01 in place of 0A marks an established connection, which is not a listener.
    connected.replace(" 0A ", " 01 ");
    QTest::newRow("a connection, not listening") << connected << false << "127.0.0.1" << QList<uint> {};
    // An IPv6 socket bound to :: also accepts IPv4 clients here, so its owner counts for
    // 127.0.0.1.
    QTest::newRow("IPv6 any address")
        << "   0: 00000000000000000000000000000000:4B64" + rest6 << true << "127.0.0.1" << QList<uint> {1002};
    QTest::newRow("IPv4-mapped") << "   0: 0000000000000000FFFF00000100007F:4B64" + rest6 << true
                                 << "127.0.0.1" << QList<uint> {1002};
    QTest::newRow("::1 for ::1") << "   0: 00000000000000000000000001000000:4B64" + rest6 << true << "::1"
                                 << QList<uint> {1002};
    // ::1 is IPv6 loopback only and does not serve 127.0.0.1.
    QTest::newRow("::1 for 127.0.0.1")
        << "   0: 00000000000000000000000001000000:4B64" + rest6 << true << "127.0.0.1" << QList<uint> {};
    // A header line and malformed lines must be skipped without producing any owner.
    QTest::newRow("header and garbage")
        << QByteArray("  sl  local_address rem_address   st\n0: zz:4B64 x 0A a b c 7\n:\n") << false
        << "127.0.0.1" << QList<uint> {};
}

void TstTransport::listenerOwners()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, v6);
    QFETCH(QString, address);
    // Skipped on big-endian hosts, whose kernel writes the address words in the other byte order.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("the fixtures are written as a little-endian kernel writes them");
    // Port 19300 is written as 4B64 in the fixtures.
    QTEST(ListenerOwner::owners(line, v6, QHostAddress(address), 19300), "owners");
}

// The kernel's socket diagnostics and its tables tell the same owner of a listening socket.
void TstTransport::machineListenersMatchTables()
{
#ifdef Q_OS_LINUX
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is read back later through serverPort().
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.95")), 0));
    // machineListeners asks the kernel's socket diagnostics; an empty optional would mean the
    // query failed.
    const std::optional<QList<ListenerOwner::Listener>> asked = ListenerOwner::machineListeners();
    QVERIFY(asked);
    QFile table(QStringLiteral("/proc/net/tcp"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QList<uint> fromTable
        = ListenerOwner::owners(table.readAll(), false, server.serverAddress(), server.serverPort());
    // The overload that takes listeners must agree with the text parser for the same address and
    // port, and both must name this process's uid.
    QCOMPARE(ListenerOwner::owners(*asked, server.serverAddress(), server.serverPort()), fromTable);
    QCOMPARE(fromTable, QList<uint> {uint(::getuid())});
#else
    QSKIP("the owner of a listening socket is read on Linux only");
#endif
}

// A program of another user listening on a loopback port is not the service: the transport does
// not talk to it and says why, and the start-up message carries it.
void TstTransport::anotherUsersListenerRefused()
{
#ifdef Q_OS_LINUX
    // Without root the child cannot change its uid, so the test stops here through
    // MAROVANE_HOST_MISSING.
    if (::getuid() != 0)
        MAROVANE_HOST_MISSING("starting a listener as another user needs root");
    QProcess listener;
    // Runs in the child before exec, in a fixed order. Supplementary groups are cleared first,
    // then gid, then uid, since after setuid the others could no longer change. Any failure exits
    // with code 3, so the listener never runs with root's ids.
    listener.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(4321) != 0)
            ::_exit(3);
    });
    listener.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import socket,sys\ns=socket.socket()\ns.bind(('127.0.0.94',0))\ns.listen()\n"
                           "print(s.getsockname()[1],flush=True)\nsys.stdin.read()")});
    QVERIFY(listener.waitForStarted(10000));
    QVERIFY2(listener.waitForReadyRead(10000), listener.readAllStandardError().constData());
    // The first line of the child's output is the port number.
    const int port = listener.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    NetworkTransport transport(testLimits);
    const QString url = QStringLiteral("http://127.0.0.94:%1/appinit.php").arg(port);
    // The transport refuses before talking to the listener, so readUrl yields no bytes, and
    // refusalText names the owning uid.
    QCOMPARE(QCoro::waitFor(transport.readUrl(url)), QByteArray());
    QVERIFY2(
        transport.refusalText().contains(QStringLiteral("uid 4321")), qPrintable(transport.refusalText()));
    ServiceClient client(
        transport, ProtocolConfig::fromFile(test::shippedProtocolConfig()), SystemClock::instance());
    QVERIFY(!QCoro::waitFor(client.initialize(url, 2213)));
    // The client's error carries the transport's refusal reason, with the port filled in.
    QCOMPARE(client.lastError(),
        QStringLiteral("初始化连接服务器失败！：服务器访问失败!本机端口%1被其他用户（uid 4321）的程序占用，"
                       "不是本机的服务，已拒绝连接。 错误代码：9999")
            .arg(port));

    // Our own listener is talked to, and the reason is gone.
    FakeHttpServer ours;
    // A listener owned by this user is talked to normally.
    QCOMPARE(QCoro::waitFor(transport.readUrl(ours.url("/newphase"))), QByteArray("ok"));
    // refusalText holds only the reason for the latest refusal; a successful call empties it.
    QVERIFY(transport.refusalText().isEmpty());
    // Closing stdin ends the child's read, so it exits and waitForFinished can return.
    listener.closeWriteChannel();
    QVERIFY(listener.waitForFinished(10000));
#else
    QSKIP("the owner of a listening socket is read on Linux only");
#endif
}

QTEST_GUILESS_MAIN(TstTransport)
#include "tst_transport.moc"
