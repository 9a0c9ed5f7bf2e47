/*
 * Drives a PlanService over real loopback HTTP, all in one thread, so every blocking wait here
 * must run the event loop for the service to answer. QCoro::waitFor on the ServiceClient and
 * NetworkTransport calls does that for high-level calls; RawConnection and AsyncCaller speak the
 * protocol by hand; waitUntil and the QTRY macros run the loop for raw sockets. init starts a
 * fresh service for each test and cleanup destroys it. Tests that need other options call
 * startService or startLimited, which replace that service. The TestClock lets tests move time to
 * reach draws and the publish delay.
 */
#include "DrawSchedule.h"
#include "FakeHttpServer.h"
#include "GuardedTcpServer.h"
#include "PlanService.h"
#include "ServerTestSupport.h"
#include "ServiceLimits.h"
#include "ServiceOptions.h"
#include "common/TextTable.h"
#include "service/NetworkTransport.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"
#include "service/ServiceClient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marovane;

namespace {

constexpr qint64 start = 1772337610; // 2026-03-01 04:00:10 UTC

// Reads the protocol configuration from the shipped file anew on each call; AsyncCaller,
// RawConnection, initCall and each ServiceClient take their cipher from it.
ProtocolConfig shippedConfig()
{
    return ProtocolConfig::fromFile(test::shippedProtocolConfig());
}

// Calls made without waiting, so that many are in flight at once against the service in this
// same thread: key exchange, then the call, `rounds` times over.
class AsyncCaller final : public QObject
{
public:
    // The cipher is built once per caller and reused for every round's key exchange and call.
    AsyncCaller(QString url, int rounds)
        : url(std::move(url))
        , cipher(shippedConfig().cipher())
        , rounds(rounds)
    {
    }

    void begin() { exchangeKey(); }

    // Counts of finished rounds; their sum reaching `rounds` is what finished() reports.
    int succeeded = 0;
    int failed = 0;
    bool finished() const { return succeeded + failed == rounds; }

private:
    // The reply is read inside the finished handler; deleteLater only frees it once control is
    // back in the event loop, so readAll after it still works.
    void post(const QByteArray &body, std::function<void(const QByteArray &)> then)
    {
        QNetworkRequest request {QUrl(url)};
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = manager.post(request, body);
        connect(reply, &QNetworkReply::finished, this, [reply, then] {
            reply->deleteLater();
            then(reply->readAll());
        });
    }

    void exchangeKey()
    {
        // The reply's "data" field carries the call key enciphered; a reply that cannot be
        // deciphered counts the round as failed and moves on.
        post("DATA=GETRAND?1772366410", [this](const QByteArray &bytes) {
            const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
            const auto key = cipher.decipherCallKey(reply.value(QLatin1String("data")).toString());
            if (!key)
                return next(false);
            // The sum counts rounds already done, so rounds 0, 2, 4… call select_draw and rounds
            // 1, 3, 5… call newestdraw.
            const bool select = (succeeded + failed) % 2 == 0;
            RequestEnvelope envelope;
            // The rand sent is needed again to decipher a newestdraw reply, so it is captured at
            // the next lines, since the envelope itself goes out of scope.
            envelope.rand = 1000 + succeeded;
            envelope.funname = select ? QStringLiteral("select_draw") : QStringLiteral("newestdraw");
            envelope.appid = QStringLiteral("2213");
            // select_draw asks for 50 records with an empty first parameter; checkReply expects
            // exactly those 50 rows back.
            envelope.param = select ? QStringList {QString(), QStringLiteral("50")} : QStringList {};
            const int rand = envelope.rand;
            post("DATA="
                    + cipher.encipherRequest(ProtocolCipher::urlEscape(envelope.toText()), *key).toLatin1(),
                [this, select, rand](const QByteArray &bytes) { checkReply(bytes, select, rand); });
        });
    }

    void checkReply(const QByteArray &bytes, bool select, int rand)
    {
        const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
        // An errcode other than the string "0", including a missing one, fails the round before
        // any content is looked at.
        if (reply.value(QLatin1String("errcode")).toString() != QLatin1String("0"))
            return next(false);
        if (select) {
            TextTable table;
            // A select_draw reply is split as raw text rather than deciphered; the round succeeds
            // only when splitting works and yields 50 rows.
            return next(splitRecords(cutRecordText(QString::fromUtf8(bytes)), table) && table.rows == 50);
        }
        // The newestdraw reply is deciphered with the rand of its own request; failure leaves data
        // empty, which then cannot hold seven separators.
        const auto document = cipher.decipherData(reply.value(QLatin1String("data")).toString(), rand);
        const QString data = document
            ? QJsonDocument::fromJson(document->toUtf8()).object().value(QLatin1String("data")).toString()
            : QString();
        // Success needs exactly seven "| |" separators in the inner "data" string.
        next(data.count(QLatin1String("| |")) == 7);
    }

    void next(bool ok)
    {
        // The conditional picks which counter grows; a further key exchange starts only until
        // `rounds` rounds are done, so each caller runs its rounds one after another.
        ++(ok ? succeeded : failed);
        if (!finished())
            exchangeKey();
    }

    QString url;
    ProtocolCipher cipher;
    int rounds;
    QNetworkAccessManager manager;
};

// Runs the event loop until `done` or `ms` have passed; each turn waits for the next event, not a
// fixed time, so that exchanges with the service in this same thread follow each other closely.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    // The deadline is checked only between event-loop turns.
    const QDeadlineTimer deadline(ms);
    QTimer wake;
    // The timer never has a handler; it only makes processEvents return at least every 20 ms, so
    // the deadline is checked even when the service is silent.
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One kept-alive HTTP/1.1 connection from a chosen loopback address, spoken by hand. Its waits run
// the event loop, so that the service in this same thread answers meanwhile.
class RawConnection
{
public:
    RawConnection(quint16 port, const QString &from = QStringLiteral("127.0.0.1"))
    {
        // Every incoming byte is appended to `received`; answer() takes whole answers off its
        // front.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        // Binding the local end to `from` with port 0 makes the service see that source address,
        // which connectionCaps uses to count connections per address.
        socket.bind(QHostAddress(from), 0);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The kernel completes the connection, so this returns before the service, running in this
        // thread, has accepted it.
        socket.waitForConnected(5000);
    }

    static QByteArray request(const QByteArray &body)
    {
        // Content-Length is the body's byte count, so the service reads exactly this body and the
        // connection can carry further requests.
        return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The next whole answer (head and body); empty when none came within 5 s.
    QByteArray answer()
    {
        QByteArray whole;
        waitUntil(
            [&] {
                // No answer can be sized until the blank line ending its head has arrived.
                const qsizetype headEnd = received.indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return false;
                // The pattern searches only the head, so body text that looks like a length field
                // cannot match; a head without the field counts as having no body.
                static const QRegularExpression lengthField(
                    QStringLiteral("\r\ncontent-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch match
                    = lengthField.match(QString::fromLatin1(received.left(headEnd + 2)));
                // For example, a head ending at index 120 with "Content-Length: 30" needs 120 + 4
                // + 30 = 154 bytes before the answer is complete.
                const qsizetype size = headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
                if (received.size() < size)
                    return false;
                whole = received.left(size);
                // Removing the consumed bytes leaves the next kept-alive answer at the front of
                // `received`.
                received.remove(0, size);
                return true;
            },
            5000);
        return whole;
    }

    // The "errcode" of the answer to a protocol body; empty when no answer came.
    QString post(const QByteArray &body)
    {
        send(request(body));
        const QByteArray whole = answer();
        // With no answer, indexOf gives -1 and mid(3) of an empty array is empty, so the JSON is
        // empty and the errcode comes out as an empty string.
        return QJsonDocument::fromJson(whole.mid(whole.indexOf("\r\n\r\n") + 4))
            .object()
            .value(QLatin1String("errcode"))
            .toString();
    }

    // A call key from a key exchange on this connection.
    QByteArray exchangeKey()
    {
        send(request("DATA=GETRAND?1772366410"));
        const QByteArray whole = answer();
        // The key exchange is sent on this connection, so the key is tied to it as the service
        // sees it.
        const QJsonObject reply = QJsonDocument::fromJson(whole.mid(whole.indexOf("\r\n\r\n") + 4)).object();
        // A reply that cannot be deciphered gives an empty key, which callers check with isEmpty.
        return shippedConfig()
            .cipher()
            .decipherCallKey(reply.value(QLatin1String("data")).toString())
            .value_or(QByteArray());
    }

    // True once the service has closed the connection, or this side has.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray received;
};

// The body of an "init" call enciphered with a call key.
QByteArray initCall(const QByteArray &key)
{
    RequestEnvelope envelope;
    // The rand is fixed at 42 and no param is set; callers only look at the errcode.
    envelope.rand = 42;
    envelope.funname = QStringLiteral("init");
    envelope.appid = QStringLiteral("2213");
    return "DATA="
        + shippedConfig()
              .cipher()
              .encipherRequest(ProtocolCipher::urlEscape(envelope.toText()), key)
              .toLatin1();
}

} // namespace

class TstServerHttp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Every service in this class shares this clock, which starts at `start`, so tests move time
    // by setting its seconds.
    test::TestClock clock {start};
    // A fixed seed makes the generator give the same sequence on every run.
    QRandomGenerator random {5};
    // Owned here so cleanup and startService can end one service before another is used.
    std::unique_ptr<PlanService> service;
    NetworkTransport transport;

    ServiceOptions options(const QString &db) const
    {
        ServiceOptions o;
        // Port 0 lets the system choose a free port, read back through port() and baseUrl().
        o.port = 0;
        o.databaseFile = dir.filePath(db);
        o.interval = 60;
        // drawPublishedAfterDelay depends on this delay of 4 seconds.
        o.publishDelay = 4;
        o.protocolConfigFile = test::shippedProtocolConfig();
        // clientSession expects this version in the start-up configuration.
        o.announcedVersion = QStringLiteral("1.41");
        return o;
    }

    void startService(const ServiceOptions &o)
    {
        // Assigning destroys the previous service, including the one init started, before the new
        // one starts listening.
        service = std::make_unique<PlanService>(o, clock, random);
        QVERIFY2(service->start(), qPrintable(service->errorText()));
        QVERIFY(service->port() > 0);
    }

    QByteArray rawPost(const QByteArray &body)
    {
        // Blocks while running the event loop until the transport's post completes, and returns
        // the raw body.
        return QCoro::waitFor(transport.post(service->baseUrl() + QStringLiteral("/"), body));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(shippedConfig().isValid());
    }

    // Each test function gets a fresh service on draws.sqlite; cleanup destroys it before the next
    // init.
    void init() { startService(options(QStringLiteral("draws.sqlite"))); }
    void cleanup() { service.reset(); }

    // What the desktop client does at start-up and while it waits for a draw.
    void clientSession_data()
    {
        QTest::addColumn<QString>("bootstrapPath");
        // Both bootstrap paths must lead to the same start-up configuration.
        QTest::newRow("fallback address") << "/";
        QTest::newRow("first address") << "/appinit.php";
    }

    void clientSession()
    {
        QFETCH(QString, bootstrapPath);
        ServiceClient client(transport, shippedConfig(), clock);
        const QString base = service->baseUrl();
        QVERIFY2(
            QCoro::waitFor(client.initialize(base + bootstrapPath, 2213)), qPrintable(client.lastError()));
        const StartupConfig startup = client.startupConfig();
        QCOMPARE(startup.drawurl, base + QStringLiteral("/"));
        QCOMPARE(startup.newphase, base + QStringLiteral("/newphase"));
        QCOMPARE(startup.advert1, base + QStringLiteral("/page"));
        QCOMPARE(startup.version, QStringLiteral("1.41"));
        // With no update file configured, no update URL is announced.
        QCOMPARE(startup.proupurl, QString());

        QStringList newest;
        QVERIFY(QCoro::waitFor(client.newestDraw(newest)));
        // The newest draw comes back as eight fields.
        QCOMPARE(newest.size(), 8);
        QVERIFY(isPermutation(newest.at(3)));
        // Field 6 is the issue after field 1, one higher.
        QCOMPARE(newest.at(6).toLongLong(), newest.at(1).toLongLong() + 1);
        // Compared as strings, field 7 must sort after field 2.
        QVERIFY(newest.at(7) > newest.at(2));

        TextTable table;
        QVERIFY2(QCoro::waitFor(client.selectDraws(50, table)), qPrintable(client.lastError()));
        QCOMPARE(table.rows, 50);
        QCOMPARE(table.columns, 5);
        // The first table row repeats the first five fields of the newest draw, column c against
        // field c - 1.
        for (int c = 1; c <= 5; ++c)
            QCOMPARE(table.cell(1, c), newest.at(c - 1));
        // Issues in column 2 fall by one per row: if row 1 holds N, row 2 holds N - 1 and row 50
        // holds N - 49.
        for (int r = 2; r <= 50; ++r)
            QCOMPARE(table.cell(r, 2).toLongLong(), table.cell(r - 1, 2).toLongLong() - 1);
        QCOMPARE(QCoro::waitFor(client.readNewestIssue()), newest.at(1));

        const QString page = QString::fromUtf8(QCoro::waitFor(transport.readUrl(startup.advert1)));
        QVERIFY(page.startsWith(QLatin1String("<!DOCTYPE html>")));
        // The page served at the advert address names the newest issue.
        QVERIFY(page.contains(newest.at(1)));
    }

    // A further port answers the client's first call alike and is held: no other program can listen
    // there while the service runs.
    void alsoPortHeld()
    {
        const quint16 also = test::deadPort();
        ServiceOptions o = options(QStringLiteral("also.sqlite"));
        o.alsoPorts = {also};
        startService(o);
        ServiceClient client(transport, shippedConfig(), clock);
        QVERIFY2(QCoro::waitFor(
                     client.initialize(QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(also), 2213)),
            qPrintable(client.lastError()));
        // The address the further port hands out still points at the service's main port.
        QCOMPARE(client.startupConfig().drawurl, service->baseUrl() + QStringLiteral("/"));
        QTcpServer other;
        // Listening fails because the service holds this port while it runs.
        QVERIFY(!other.listen(QHostAddress::LocalHost, also));

        // A port already held elsewhere stops the start with a reason.
        QTcpServer holder;
        // Port 0 lets the system pick the port that `holder` then keeps.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        o.alsoPorts = {holder.serverPort()};
        // `refused` is never started successfully; the running service from startService is
        // unaffected.
        PlanService refused(o, clock, random);
        QVERIFY(!refused.start());
        // The error text must name the port that could not be taken.
        QVERIFY2(refused.errorText().contains(QString::number(holder.serverPort())),
            qPrintable(refused.errorText()));
    }

    // Every answer carries the service's clock in its Date header: the protocol, the newest issue,
    // the page and a path nobody serves.
    void dateOnEveryAnswer()
    {
        QList<qint64> dates;
        // Only the first argument, the seconds from each Date header, is recorded.
        transport.setDateObserver([&dates](qint64 seconds, qint64) { dates << seconds; });
        const QString base = service->baseUrl();
        // The clock is moved off `start` so the dates cannot match by chance.
        clock.seconds = start + 12345;
        QVERIFY(!rawPost("DATA=GETRAND?").isEmpty());
        QVERIFY(!QCoro::waitFor(transport.readUrl(base + QStringLiteral("/newphase"))).isEmpty());
        QVERIFY(!QCoro::waitFor(transport.readUrl(base + QStringLiteral("/page"))).isEmpty());
        QVERIFY(!QCoro::waitFor(transport.readUrl(base + QStringLiteral("/nothing-here"))).isEmpty());
        // Clearing the observer keeps later calls on the shared transport from appending to a list
        // that goes out of scope.
        transport.setDateObserver({});
        // Four answers, each dated exactly with the service's clock.
        QCOMPARE(dates, QList<qint64>(4, start + 12345));
    }

    // Once the next draw is due the service still answers with the old one for the publish delay.
    void drawPublishedAfterDelay()
    {
        ServiceClient client(transport, shippedConfig(), clock);
        QVERIFY(QCoro::waitFor(client.initialize(service->baseUrl() + QStringLiteral("/"), 2213)));
        QStringList before;
        QVERIFY(QCoro::waitFor(client.newestDraw(before)));

        // Three seconds past the due time is still within the publish delay of 4, so the old draw
        // must still be served.
        clock.seconds = service->schedule().upcoming().scheduledAt + 3;
        QStringList waiting;
        QVERIFY(QCoro::waitFor(client.newestDraw(waiting)));
        QCOMPARE(waiting, before);
        QCOMPARE(QCoro::waitFor(client.readNewestIssue()), before.at(1));

        // At four seconds past the due time the delay is over.
        clock.seconds += 1;
        QStringList after;
        QVERIFY(QCoro::waitFor(client.newestDraw(after)));
        // The issue and value the old answer announced as next are now the current ones.
        QCOMPARE(after.at(1), before.at(6));
        QCOMPARE(after.at(2), before.at(7));
        QCOMPARE(QCoro::waitFor(client.readNewestIssue()), after.at(1));
        TextTable table;
        QVERIFY(QCoro::waitFor(client.selectDraws(50, table)));
        QCOMPARE(table.cell(1, 2), after.at(1));
        // The newly published draw becomes row 1 and the previous newest moves to row 2.
        QCOMPARE(table.cell(2, 2), before.at(1));
    }

    // Garbage gets an error reply, or at worst a closed connection, and the service keeps serving.
    void garbageKeepsServing()
    {
        for (const QByteArray &body : {QByteArray("hello"), QByteArray("DATA=GETRAND?x"),
                 QByteArray("DATA=ZZ"), QByteArray("DATA=\xff\x00\x01", 8), QByteArray("DATA=0011")}) {
            const QJsonObject reply = QJsonDocument::fromJson(rawPost(body)).object();
            // Each body must get a positive errcode and a non-empty message.
            QVERIFY2(reply.value(QLatin1String("errcode")).toString().toInt() > 0, body.constData());
            QVERIFY(!reply.value(QLatin1String("msg")).toString().isEmpty());
        }

        QTcpSocket notHttp;
        notHttp.connectToHost(QHostAddress::LocalHost, service->port());
        QVERIFY(notHttp.waitForConnected(5000));
        // These bytes do not form an HTTP request line; the socket is left open while the service
        // goes on with other clients.
        notHttp.write("\x16\x03\x01 this is no request\r\n\r\n");
        QVERIFY(notHttp.waitForBytesWritten(5000));

        ServiceClient client(transport, shippedConfig(), clock);
        QVERIFY(QCoro::waitFor(client.initialize(service->baseUrl() + QStringLiteral("/"), 2213)));
        QStringList newest;
        QVERIFY(QCoro::waitFor(client.newestDraw(newest)));
        QCOMPARE(QString::fromUtf8(
                     QCoro::waitFor(transport.readUrl(service->baseUrl() + QStringLiteral("/nothing")))),
            QStringLiteral("not found\n"));
    }

    void concurrentClients()
    {
        std::vector<std::unique_ptr<AsyncCaller>> callers;
        // Eight callers of 20 rounds each put 160 calls through the service, several in flight at
        // once.
        for (int i = 0; i < 8; ++i)
            callers.push_back(std::make_unique<AsyncCaller>(service->baseUrl() + QStringLiteral("/"), 20));
        for (const auto &caller : callers)
            caller->begin();
        const auto allFinished = [&] {
            return std::all_of(callers.begin(), callers.end(), [](const auto &c) { return c->finished(); });
        };
        // The macro runs the event loop between checks, which is what lets callers and service
        // make progress.
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 60000);
        for (const auto &caller : callers)
            QCOMPARE(caller->succeeded, 20);
    }

    void restartKeepsDraws()
    {
        const ServiceOptions o = options(QStringLiteral("restart.sqlite"));
        // Reuses one database file for both services so the second reads what the first stored.
        startService(o);
        ServiceClient client(transport, shippedConfig(), clock);
        QVERIFY(QCoro::waitFor(client.initialize(service->baseUrl() + QStringLiteral("/"), 2213)));
        TextTable before;
        QVERIFY(QCoro::waitFor(client.selectDraws(100, before)));
        QCOMPARE(before.rows, 100);

        // The first service is destroyed before the second opens the same file.
        service.reset();
        startService(o);
        ServiceClient again(transport, shippedConfig(), clock);
        QVERIFY(QCoro::waitFor(again.initialize(service->baseUrl() + QStringLiteral("/"), 2213)));
        TextTable after;
        QVERIFY(QCoro::waitFor(again.selectDraws(100, after)));
        // The cells must match one for one, so the 100 draws survived the restart unchanged.
        QCOMPARE(after.cells, before.cells);
    }

    void updateServed()
    {
        // The space in the file name must come out as %20 in the announced URL.
        const QString path = dir.filePath(QStringLiteral("marovane 1.5.tar"));
        QVERIFY(test::writeBytes(path, "new program"));
        // The manifest is looked up beside the update file under the same name plus ".manifest".
        QVERIFY(test::writeBytes(path + QStringLiteral(".manifest"), "manifest lines\n"));

        ServiceOptions o = options(QStringLiteral("update.sqlite"));
        o.updateFile = path;
        // The announced version is set alongside the update file and appears unchanged in the
        // start-up configuration.
        o.announcedVersion = QStringLiteral("1.5");
        startService(o);
        ServiceClient client(transport, shippedConfig(), clock);
        QVERIFY(QCoro::waitFor(client.initialize(service->baseUrl() + QStringLiteral("/"), 2213)));
        const StartupConfig startup = client.startupConfig();
        QCOMPARE(startup.version, QStringLiteral("1.5"));
        QCOMPARE(startup.proupurl, service->baseUrl() + QStringLiteral("/update/marovane%201.5.tar"));
        QCOMPARE(QCoro::waitFor(transport.readUrl(startup.proupurl)), QByteArray("new program"));
        QCOMPARE(QCoro::waitFor(transport.readUrl(startup.proupurl + QStringLiteral(".manifest"))),
            QByteArray("manifest lines\n"));
        // update.sqlite lies in the same directory as the update file yet is not served under
        // /update.
        QCOMPARE(
            QCoro::waitFor(transport.readUrl(service->baseUrl() + QStringLiteral("/update/update.sqlite"))),
            QByteArray("not found\n"));
    }

    // The service with small limits, so that a few connections reach them.
    void startLimited(const ConnectionLimits &limits)
    {
        ServiceOptions o = options(QStringLiteral("limited.sqlite"));
        // Only the given connection limits change; the rest of the options match init's.
        o.limits.connections = limits;
        startService(o);
    }

    // One connection that makes key exchange after key exchange pushes out none of the keys of other
    // connections, open or closed: a client's call finds its key, on the connection of its key
    // exchange or on another.
    void callKeysAmidFlood()
    {
        RawConnection client(service->port());
        RawConnection flood(service->port());
        const QByteArray key = client.exchangeKey();
        QVERIFY(!key.isEmpty());
        // 300 further key exchanges from another connection must not push out the client's key.
        for (int i = 0; i < 300; ++i)
            QCOMPARE(flood.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
        QCOMPARE(client.post(initCall(key)), QStringLiteral("0"));

        // The second key is taken just before the client closes, so it must outlive the connection
        // it came from.
        const QByteArray handedOver = client.exchangeKey();
        client.socket.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(client.closed(), 5000);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(flood.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
        RawConnection later(service->port());
        // A connection that never exchanged keys can still use the key from the closed one.
        QCOMPARE(later.post(initCall(handedOver)), QStringLiteral("0"));
    }

    // A connection beyond the cap of its address, or of all, is closed at once; the connections
    // already open go on working.
    void connectionCaps_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("refused");
        QTest::newRow("beyond the address's cap")
            << 3 << 10 << QStringList {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2"} << 3;
        QTest::newRow("beyond the total")
            << 3 << 4 << QStringList {"127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"} << 4;
    }

    void connectionCaps()
    {
        QFETCH(int, perAddress);
        QFETCH(int, total);
        QFETCH(QStringList, sources);
        QFETCH(int, refused);
        ConnectionLimits limits;
        limits.connectionsPerAddress = perAddress;
        limits.connections = total;
        startLimited(limits);
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (const QString &source : sources) {
            connections.push_back(std::make_unique<RawConnection>(service->port(), source));
            QTRY_COMPARE_WITH_TIMEOUT(service->tcpServer()->openConnections(),
                int(connections.size()) - (int(connections.size()) > refused ? 1 : 0), 5000);
        }
        // The refused connection is accepted by the kernel and then closed by the service.
        QTRY_VERIFY_WITH_TIMEOUT(connections.at(size_t(refused))->closed(), 5000);
        for (size_t i = 0; i < connections.size(); ++i) {
            if (int(i) != refused)
                QCOMPARE(connections.at(i)->post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
        }
        connections.at(0)->socket.disconnectFromHost();
        // The refused connection and the one just closed leave sources.size() - 2 open.
        QTRY_COMPARE_WITH_TIMEOUT(service->tcpServer()->openConnections(), int(sources.size()) - 2, 5000);
        RawConnection again(service->port(), sources.at(refused));
        QCOMPARE(again.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
    }

    // A request must arrive whole within the deadline: one that trickles in is closed while it still
    // sends, and so is a connection that sends nothing; a kept-alive connection between requests is
    // not bound by it.
    void requestDeadline()
    {
        ConnectionLimits limits;
        // Any request must arrive whole within 400 ms.
        limits.requestDeadlineMs = 400;
        startLimited(limits);
        // `kept` finishes one request first and then lies idle far longer than the deadline while
        // the others are tested.
        RawConnection kept(service->port());
        QCOMPARE(kept.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
        // `silent` connects and never sends a byte.
        RawConnection silent(service->port());
        RawConnection trickle(service->port());
        // The head is never ended; a further header line arrives every 50 ms, so data keeps coming
        // but the request never completes.
        trickle.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        int lines = 0;
        QTimer slowly;
        connect(&slowly, &QTimer::timeout, this,
            [&] { trickle.send("X-Line-" + QByteArray::number(++lines) + ": x\r\n"); });
        slowly.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(trickle.closed() && silent.closed(), 10000);
        slowly.stop();
        // 100 lines at 50 ms each is 5 s; fewer means the trickling connection was closed while it
        // was still sending.
        QVERIFY2(lines < 100, "closed only when it stopped sending");
        // The idle kept-alive connection still works after all that time.
        QCOMPARE(kept.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
    }

    // A request too large for its limits gets an HTTP error from the listening socket, without the
    // HTTP layer holding it; the service goes on serving.
    void oversizedRequests_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<QByteArray>("status");
        const QByteArray post = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Refused on its head alone, before any of the body comes.
        QTest::newRow("body announced beyond the cap") << post + "Content-Length: 3000000\r\n\r\n"
                                                       << qint64(0) << QByteArray("413");
        // Chunked with no Content-Length: the head is accepted, then up to 3000000 bytes of body
        // follow in 16 KiB blocks until the service answers or closes, and the answer must be 411.
        QTest::newRow("body without a length") << post + "Transfer-Encoding: chunked\r\n\r\n200000\r\n"
                                               << qint64(3000000) << QByteArray("411");
        // A single header line of 20000 bytes makes the head too large, which must give 431.
        QTest::newRow("head beyond the cap") << post + "X-Long: " + QByteArray(20000, 'x') + "\r\n\r\n"
                                             << qint64(0) << QByteArray("431");
    }

    void oversizedRequests()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodyBytes);
        QFETCH(QByteArray, status);
        ConnectionLimits limits;
        // The body cap of 16 KiB is what the 3000000-byte announcement exceeds.
        limits.bodyBytes = 16 * 1024;
        startLimited(limits);
        RawConnection large(service->port());
        large.send(head);
        const QByteArray block(16 * 1024, 'A');
        // Sending stops as soon as the connection closes or an answer head has arrived, so a
        // refusal cuts the body short.
        for (qint64 sent = 0; sent < bodyBytes && !large.closed() && !large.received.contains("\r\n\r\n");
             sent += block.size()) {
            large.send(block);
            QTest::qWait(1);
        }
        const QByteArray answer = large.answer();
        // The status line must carry the row's code, followed by a space.
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status + ' '), answer.constData());
        QVERIFY(answer.contains("\r\nDate: "));
        // Each refusal closes the connection and says so in its head.
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(large.closed(), 10000);
        // Nothing may stay charged to the shared request budget after the refused request is gone.
        QCOMPARE(service->tcpServer()->sharedBytesInUse(), qint64(0));
        RawConnection next(service->port());
        QCOMPARE(next.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
    }

    // The largest request the limits let through is answered, whether its body comes with its head
    // or after it: the socket takes more from the system once the head has come.
    void largestRequestServed_data()
    {
        QTest::addColumn<bool>("headFirst");
        QTest::newRow("in one piece") << false;
        QTest::newRow("head first, then the body") << true;
    }

    void largestRequestServed()
    {
        QFETCH(bool, headFirst);
        // The default limits from init apply here; "DATA=" takes 5 bytes, so the body is exactly
        // bodyBytes long.
        const qint64 bodyBytes = ConnectionLimits().bodyBytes;
        const QByteArray request = RawConnection::request("DATA=" + QByteArray(bodyBytes - 5, 'A'));
        RawConnection large(service->port());
        const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
        large.send(headFirst ? request.left(headEnd) : request);
        if (headFirst) {
            // The pause lets the service take in the head alone before the body follows.
            QTest::qWait(50);
            large.send(request.mid(headEnd));
        }
        const QByteArray answer = large.answer();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(100).constData());
    }

    // What requests under way hold beyond their reserved share comes out of one budget: the request
    // that would overdraw it is refused, the others go on, and small requests are never refused.
    void sharedRequestBudget()
    {
        ConnectionLimits limits;
        limits.reservedRequestBytes = 1024;
        limits.sharedRequestBytes = 4096;
        startLimited(limits);
        const QByteArray whole = RawConnection::request("DATA=" + QByteArray(3000, 'A'));
        const QByteArray sentNow = whole.left(whole.size() - 100);
        // Worked through: the head is 58 bytes and the body 3005, so whole is 3063, sentNow 2963
        // and beyondShare 2963 - 1024 = 1939.
        const qint64 beyondShare = sentNow.size() - limits.reservedRequestBytes;
        std::vector<std::unique_ptr<RawConnection>> large;
        for (int i = 0; i < 3; ++i) {
            large.push_back(std::make_unique<RawConnection>(service->port()));
            large.back()->send(sentNow);
            // Two connections hold 2 × 1939 = 3878 bytes of the 4096 shared; the third would bring
            // it to 5817, so it gets no such wait.
            if (i < 2)
                QTRY_COMPARE_WITH_TIMEOUT(
                    service->tcpServer()->sharedBytesInUse(), (i + 1) * beyondShare, 5000);
        }
        const QByteArray refused = large.at(2)->answer();
        // The third, which would overdraw the budget, is refused with 503.
        QVERIFY2(refused.startsWith("HTTP/1.1 503 "), refused.constData());
        // Refusing the third leaves the first two's charge as it was.
        QCOMPARE(service->tcpServer()->sharedBytesInUse(), 2 * beyondShare);

        // A key-exchange request fits within the reserved 1024 bytes, so it is served with the
        // budget nearly spent.
        RawConnection small(service->port());
        QCOMPARE(small.post("DATA=GETRAND?1772366410"), QStringLiteral("0"));
        for (int i = 0; i < 2; ++i) {
            // Sending the last 100 bytes completes each held request.
            large.at(size_t(i))->send(whole.mid(sentNow.size()));
            const QByteArray answer = large.at(size_t(i))->answer();
            QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        }
        // Both answered requests have given their shares back.
        QCOMPARE(service->tcpServer()->sharedBytesInUse(), qint64(0));
    }

#ifdef Q_OS_LINUX
    // Out of file descriptors, the listening socket stops accepting; it takes up again once there
    // are descriptors, and the connection that waited meanwhile is served.
    void acceptResumesAfterDescriptorsRunOut()
    {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(client >= 0);
        // F_DUPFD from 0 returns the lowest free descriptor number, closed again at once so it
        // stays free.
        const int lowestFree = ::fcntl(client, F_DUPFD, 0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit original {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        rlimit scarce = original;
        // With the soft limit at that number every lower descriptor is in use, so the process can
        // open no new one, the service's accept included.
        scarce.rlim_cur = rlim_t(lowestFree); // no descriptor left to accept with
        // The spy is set up before the limit is lowered.
        QSignalSpy acceptFailed(service->tcpServer(), &QTcpServer::acceptError);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &scarce), 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(service->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the connection on its own, so connect succeeds even though the
        // service cannot accept it.
        const bool connected
            = ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const bool ranOut = connected && QTest::qWaitFor([&] { return acceptFailed.count() > 0; }, 5000);
        // The limit is restored before any check, so a failed check cannot return with the process
        // still short of descriptors.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);
        QVERIFY(connected);
        QVERIFY(ranOut);

        const QByteArray request = RawConnection::request("DATA=GETRAND?1772366410");
        // The request goes on the raw socket that waited through the shortage.
        QCOMPARE(::send(client, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        QByteArray answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                char buffer[4096];
                // MSG_DONTWAIT keeps recv from blocking, so qWaitFor's event processing lets the
                // service accept and answer meanwhile.
                const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0)
                    answer.append(buffer, got);
                return answer.contains("\"errcode\":\"0\"");
            },
            10000);
        ::close(client);
        QVERIFY(answered);
    }
#endif

    // How a connection ends: a request followed by the end of the client's sending still gets its
    // answer; "Connection: close", and HTTP/1.0 without keep-alive, close after the answer; other
    // connections stay open for the next request.
    void connectionEnd_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("halfClose");
        QTest::addColumn<bool>("closes");
        const QByteArray http11 = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("HTTP/1.1") << http11 << false << false;
        // Shutting down the sending side after a whole request must still bring an answer, after
        // which the connection closes.
        QTest::newRow("HTTP/1.1, then half-closed") << http11 << true << true;
        QTest::newRow("Connection: close") << http11 + "Connection: close\r\n" << false << true;
        // Header name and value are matched without regard to case.
        QTest::newRow("connection: Close") << http11 + "connection: Close\r\n" << false << true;
        QTest::newRow("HTTP/1.0") << QByteArray("POST / HTTP/1.0\r\n") << false << true;
        QTest::newRow("HTTP/1.0, then half-closed") << QByteArray("POST / HTTP/1.0\r\n") << true << true;
        // HTTP/1.0 stays open only when it asks for keep-alive.
        QTest::newRow("HTTP/1.0 keep-alive")
            << QByteArray("POST / HTTP/1.0\r\nConnection: keep-alive\r\n") << false << false;
    }

    void connectionEnd()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, halfClose);
        QFETCH(bool, closes);
        const QByteArray body = "DATA=GETRAND?1772366410";
        // Each row's head is finished here with a Content-Length for the body.
        const QByteArray request
            = head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, service->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QVERIFY(socket.waitForBytesWritten(5000));
        if (halfClose)
            QCOMPARE(::shutdown(int(socket.socketDescriptor()), SHUT_WR), 0);
        // Counts how many successful answers have arrived so far on the socket.
        const auto answers = [&] { return received.count("\"errcode\":\"0\""); };
        QTRY_COMPARE_WITH_TIMEOUT(answers(), 1, 10000);
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000);
            return;
        }
        // The second request on the same socket shows the connection was kept for the next
        // request.
        socket.write(request);
        QTRY_COMPARE_WITH_TIMEOUT(answers(), 2, 10000);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // A client that resets its connection right after its request (a program that quits with a call
    // in flight) gets no answer and leaves no warning behind; the service goes on serving.
    void clientGoneBeforeAnswer()
    {
        // The pattern matches any message, so any warning makes the test fail.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const QByteArray body = "DATA=GETRAND?1772366410";
        const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        for (int i = 0; i < 20; ++i) {
            QTcpSocket gone;
            gone.connectToHost(QHostAddress::LocalHost, service->port());
            QVERIFY(gone.waitForConnected(5000));
            gone.write(request);
            QVERIFY(gone.waitForBytesWritten(5000));
            // Lingering on with a timeout of 0 makes abort reset the connection instead of closing
            // it in order.
            const linger reset {1, 0};
            QCOMPARE(
                ::setsockopt(int(gone.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
            gone.abort();
        }
        // Every reset connection must be dropped by the service.
        QTRY_COMPARE_WITH_TIMEOUT(service->tcpServer()->openConnections(), 0, 10000);
        QVERIFY(QJsonDocument::fromJson(rawPost("DATA=GETRAND?1")).object().value(QLatin1String("errcode"))
            == QLatin1String("0"));
    }

    // The program itself: a usable start, a bad option, a port already taken.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An option value that cannot be read must end the program with exit code 2 and name the
        // option on standard error.
        QTest::newRow("bad option") << QStringList {"--interval", "soon"} << 2 << "--interval";
        // TAKEN is replaced in program() by a port held open there.
        QTest::newRow("port in use") << QStringList {"--port", "TAKEN"} << 1 << "cannot listen";
        QTest::newRow("broken protocol file")
            << QStringList {"--protocol-config", "MISSING"} << 1 << "protocol.ini";
        QTest::newRow("serving") << QStringList {"--port", "0"} << 0 << "serving http://127.0.0.1:";
    }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTcpServer taken;
        // This listener keeps its port busy for the "port in use" row for the whole run.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        arguments.replaceInStrings(QStringLiteral("TAKEN"), QString::number(taken.serverPort()));
        arguments.replaceInStrings(
            QStringLiteral("MISSING"), dir.filePath(QStringLiteral("none/protocol.ini")));
        // Every row gets its own database path inside the temporary directory.
        arguments << QStringLiteral("--db") << dir.filePath(QStringLiteral("program.sqlite"));

        QProcess program;
        // The program named by MAROVANE_SERVICE_PROGRAM runs as a separate process, so its own
        // event loop answers independently of this test.
        program.start(QStringLiteral(MAROVANE_SERVICE_PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        if (exitCode != 0) {
            // A failing row must end by itself within 20 s with the expected code and message.
            QVERIFY(program.waitForFinished(20000));
            QCOMPARE(program.exitCode(), exitCode);
            QVERIFY2(program.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
            return;
        }
        // The first line on standard output announces the address being served.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 20000);
        const QString line = QString::fromUtf8(program.readLine());
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("serving (http://127\\.0\\.0\\.1:\\d+)/")).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The child process keeps its own time, so the client uses the system clock instead of the
        // test clock.
        ServiceClient client(transport, shippedConfig(), SystemClock::instance());
        QVERIFY2(QCoro::waitFor(client.initialize(match.captured(1) + QStringLiteral("/"), 2213)),
            qPrintable(client.lastError()));
        TextTable table;
        QVERIFY(QCoro::waitFor(client.selectDraws(50, table)));
        QCOMPARE(table.rows, 50);
        // A serving program does not exit by itself, so it is killed once checked.
        program.kill();
        QVERIFY(program.waitForFinished(5000));
    }
};

// A core application without a GUI runs the tests; the .moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_GUILESS_MAIN(TstServerHttp)
#include "tst_server_http.moc"
