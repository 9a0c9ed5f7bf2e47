/*
 * Drives a ProtocolHandler over an in-memory DrawStore, a DrawSchedule on a test clock and a
 * CallKeyRegistry by posting form bodies and reading the JSON replies. Most calls follow one
 * order: a GETRAND key exchange returns an enciphered call key, the test deciphers it, enciphers a
 * request envelope with it and posts that, then deciphers the result with the envelope's rand.
 * initTestCase builds these fixtures once, so the slots share one clock, store, key registry and
 * handler, and a clock advance in one slot carries into the slots after it. The remaining slots
 * check key pool eviction, request head scanning, fitted limits, command-line options, page
 * rendering and update file serving, each on its own objects.
 */
#include "CallKeyRegistry.h"
#include "DrawGenerator.h"
#include "DrawSchedule.h"
#include "DrawStore.h"
#include "PageRenderer.h"
#include "ProtocolHandler.h"
#include "RequestHead.h"
#include "ServerTestSupport.h"
#include "ServiceLimits.h"
#include "ServiceOptions.h"
#include "UpdateFiles.h"
#include "common/TextTable.h"
#include "common/TextUtil.h"
#include "common/Version.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"
#include "service/ServiceClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace marovane;

namespace {

constexpr qint64 start = 1772337610; // 2026-03-01 04:00:10 UTC

// Builds a draw with recordId set to issue minus 1000 (issue 1002 gives record 2), a fixed time
// and seed 77, so the draws page() builds differ only in issue and numbers.
StoredDraw draw(qint64 issue, const char *numbers)
{
    StoredDraw d;
    d.recordId = issue - 1000;
    d.issue = issue;
    d.drawTime = QStringLiteral("2026-03-01 12:00:00");
    d.numbers = QString::fromLatin1(numbers);
    d.seed = 77;
    return d;
}

} // namespace

// Every private slot is run as a test, in declaration order, against the fixtures initTestCase
// built.
class TstServerProtocol : public QObject
{
    Q_OBJECT

private:
    // Moves only when a slot adds to seconds; callKeys adds 31, and every slot after it sees the
    // later time.
    test::TestClock clock {start};
    // The fixed seed makes the generated draws repeat from run to run; recordsFollowNewDraws
    // passes the same generator to its own schedules.
    QRandomGenerator random {11};
    DrawStore store;
    // Held by pointer because these are built in initTestCase after the protocol config loads; the
    // handler holds the cipher, keys and schedule, so they must exist first.
    std::unique_ptr<DrawGenerator> generator;
    std::unique_ptr<DrawSchedule> schedule;
    std::unique_ptr<ProtocolCipher> cipher;
    std::unique_ptr<CallKeyRegistry> keys;
    std::unique_ptr<ProtocolHandler> handler;
    // These are the values an init call must return; initResult compares each field.
    const StartupDocument startup {"http://127.0.0.1:19200/", "http://127.0.0.1:19200/newphase",
        "http://127.0.0.1:19200/page", "1.5", "http://127.0.0.1:19200/update/m.tar"};

    // The reply to a body as a JSON object; every reply is ASCII, compact JSON.
    QJsonObject post(const QByteArray &body)
    {
        // The raw reply bytes, before any JSON parsing.
        const QByteArray bytes = handler->reply(body);
        // Any byte of 0x80 or above yields an empty object, so every field lookup gives an empty
        // string and the caller's errcode comparison fails.
        for (const char c : bytes)
            if (uchar(c) >= 0x80)
                return {};
        // The parse error is not inspected: a reply that fails to parse, or is not an object,
        // gives an empty object and fails the same way.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        return document.object();
    }

    QByteArray fetchKey()
    {
        // A key exchange with a fixed stamp; on any errcode but "0" the key is empty, and a call
        // built with it is refused.
        const QJsonObject reply = post("DATA=GETRAND?1772366410");
        if (reply.value(QLatin1String("errcode")).toString() != QLatin1String("0"))
            return {};
        // A key that cannot be deciphered becomes an empty QByteArray rather than stopping the
        // test here.
        return cipher->decipherCallKey(reply.value(QLatin1String("data")).toString()).value_or(QByteArray());
    }

    QByteArray body(const QString &envelope, const QByteArray &key) const
    {
        // The envelope text is URL-escaped before it is enciphered, and the hex result follows
        // "DATA=" as the single form field.
        return "DATA=" + cipher->encipherRequest(ProtocolCipher::urlEscape(envelope), key).toLatin1();
    }

    // Every envelope carries appid "2213"; rand defaults to 42 and is the value the result must
    // later be deciphered with.
    QString envelope(const QString &funname, const QStringList &param, int rand = 42) const
    {
        RequestEnvelope e;
        e.rand = rand;
        e.funname = funname;
        e.appid = QStringLiteral("2213");
        e.param = param;
        return e.toText();
    }

    // The hex of an "init" call enciphered with a call key, as a call body carries it.
    QString call(const QByteArray &key) const
    {
        // The same text body() puts after "DATA=", for handing straight to CallKeyRegistry::take
        // without going through the handler.
        return cipher->encipherRequest(ProtocolCipher::urlEscape(envelope(QStringLiteral("init"), {})), key);
    }

    // A successful call's deciphered result document.
    QJsonObject decodedCall(const QString &funname, int rand)
    {
        // Each call fetches a fresh key, since a key serves one call only.
        const QJsonObject reply = post(body(envelope(funname, {}, rand), fetchKey()));
        if (reply.value(QLatin1String("errcode")).toString() != QLatin1String("0"))
            return {};
        // The result is deciphered with the rand that went into the envelope, so the two must
        // match.
        const std::optional<QString> document
            = cipher->decipherData(reply.value(QLatin1String("data")).toString(), rand);
        return document ? QJsonDocument::fromJson(document->toUtf8()).object() : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QVERIFY2 stops the whole test case with the config's error text if the shipped file does
        // not load.
        const ProtocolConfig config = ProtocolConfig::fromFile(test::shippedProtocolConfig());
        QVERIFY2(config.isValid(), qPrintable(config.errorText()));
        cipher = std::make_unique<ProtocolCipher>(config.cipher());
        // An in-memory store, so every run starts with no stored draws.
        QVERIFY(store.open(QStringLiteral(":memory:")));
        generator = std::make_unique<DrawGenerator>(random);
        ScheduleSettings settings;
        // One draw per 60 seconds of the test clock; recordsFollowNewDraws uses the same interval
        // and advances its clock by 60 to get exactly one new draw.
        settings.interval = 60;
        schedule = std::make_unique<DrawSchedule>(store, *generator, clock, settings);
        // Keys and handler come last because they take the cipher, clock and schedule by
        // reference.
        keys = std::make_unique<CallKeyRegistry>(*cipher, clock);
        handler = std::make_unique<ProtocolHandler>(*cipher, *keys, *schedule, startup);
    }

    void initResult()
    {
        // Rand 0 is accepted; the result has exactly the five startup fields, nothing more.
        const QJsonObject document = decodedCall(QStringLiteral("init"), 0);
        QCOMPARE(document.size(), 5);
        QCOMPARE(document.value(QLatin1String("drawurl")).toString(), startup.drawurl);
        QCOMPARE(document.value(QLatin1String("newphase")).toString(), startup.newphase);
        QCOMPARE(document.value(QLatin1String("advert1")).toString(), startup.advert1);
        QCOMPARE(document.value(QLatin1String("version")).toString(), startup.version);
        QCOMPARE(document.value(QLatin1String("proupurl")).toString(), startup.proupurl);
    }

    void newestDraw()
    {
        const QJsonObject document = decodedCall(QStringLiteral("newestdraw"), 9999);
        // The result's data field is the text between "| |" separators.
        const QStringList items
            = cutText(document.value(QLatin1String("data")).toString(), QStringLiteral("| |"));
        // Eight items: five of the latest stored draw (record, issue, time, numbers, seed) and
        // three of the upcoming one (record, issue, time).
        QCOMPARE(items.size(), 8);
        const StoredDraw latest = *schedule->latest();
        const StoredDraw next = schedule->upcoming();
        QCOMPARE(items,
            (QStringList {QString::number(latest.recordId), QString::number(latest.issue), latest.drawTime,
                latest.numbers, QString::number(latest.seed), QString::number(next.recordId),
                QString::number(next.issue), next.drawTime}));
        QVERIFY(isPermutation(items.at(3)));
        // The upcoming draw's issue is always the latest issue plus one.
        QCOMPARE(items.at(6).toLongLong(), items.at(1).toLongLong() + 1);
        // A plain text comparison, which orders times only when both share one fixed-width form;
        // the next line checks that form for the upcoming time.
        QVERIFY(items.at(7) > items.at(2));
        QVERIFY(isDrawTimeText(items.at(7)));
    }

    void selectDraw_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("rows");
        // Each row gives the count sent and the rows expected back; the rows 5000 and 2147483647
        // both expect 100, the most this fixture returns.
        QTest::newRow("fifty") << "50" << 50;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("more than stored") << "5000" << 100;
        // "007" reads as 7, while the counts refused in refusedCalls_data show other forms are not
        // accepted.
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("largest count") << "2147483647" << 100;
    }

    // The client cuts the records out of the raw reply at fixed offsets; that cut must give
    // exactly the stored rows, newest first.
    void selectDraw()
    {
        QFETCH(QString, wanted);
        QFETCH(int, rows);
        // The count travels as the second param, after an empty first one.
        const QByteArray bytes
            = handler->reply(body(envelope(QStringLiteral("select_draw"), {QString(), wanted}), fetchKey()));
        const QString replyText = QString::fromUtf8(bytes);
        TextTable table;
        // cutRecordText and splitRecords repeat the client's fixed-offset cut of the raw reply
        // text.
        QVERIFY(splitRecords(cutRecordText(replyText), table));
        QCOMPARE(table.rows, rows);
        QCOMPARE(table.columns, 5);
        const QList<StoredDraw> stored = *schedule->recent(rows);
        // Table cells are numbered from 1, so table row r holds stored.at(r - 1).
        for (int r = 1; r <= rows; ++r) {
            const StoredDraw &d = stored.at(r - 1);
            QCOMPARE(table.cell(r, 1), QString::number(d.recordId));
            QCOMPARE(table.cell(r, 2), QString::number(d.issue));
            QCOMPARE(table.cell(r, 3), d.drawTime);
            QCOMPARE(table.cell(r, 4), d.numbers);
            QCOMPARE(table.cell(r, 5), QString::number(d.seed));
        }
        // Row 1 is the newest draw, confirming the newest-first order.
        QCOMPARE(table.cell(1, 2), QString::number(schedule->latest()->issue));

        // A client that reads the reply as JSON finds the same records.
        const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(reply.value(QLatin1String("errcode")).toString(), QStringLiteral("0"));
        const QJsonObject inner
            = QJsonDocument::fromJson(reply.value(QLatin1String("data")).toString().toUtf8()).object();
        // The records inside the JSON must be exactly the text recordsText builds from the same
        // stored draws.
        QCOMPARE(inner.value(QLatin1String("data")).toString(), ProtocolHandler::recordsText(stored));
    }

    // The records reply is kept between calls: a draw stored since, by this service or by another
    // one on the same file, shows in the next reply.
    void recordsFollowNewDraws()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("draws.sqlite"));
        ScheduleSettings settings;
        settings.interval = 60;
        // Ten draws are made at start, enough for a request of five to fill all five rows.
        settings.initialDraws = 10;
        test::TestClock fileClock {start};
        DrawStore fileStore;
        QVERIFY(fileStore.open(file));
        DrawGenerator fileGenerator(random);
        DrawSchedule fileSchedule(fileStore, fileGenerator, fileClock, settings);
        // This handler shares the fixture's cipher and key registry, so keys fetched through the
        // fixture handler are accepted here too.
        ProtocolHandler fileHandler(*cipher, *keys, fileSchedule, startup);
        // The issue in the first row of a five-row listing, or 0 whenever the reply does not cut
        // into exactly five rows.
        const auto newestListed = [&] {
            const QByteArray bytes = fileHandler.reply(
                body(envelope(QStringLiteral("select_draw"), {QString(), QStringLiteral("5")}), fetchKey()));
            TextTable table;
            return splitRecords(cutRecordText(QString::fromUtf8(bytes)), table) && table.rows == 5
                ? table.cell(1, 2).toLongLong()
                : qint64(0);
        };
        const qint64 first = newestListed();
        QVERIFY(first > 0);
        // With the clock unmoved, a second listing shows the same newest issue.
        QCOMPARE(newestListed(), first);

        // One interval on this service's clock yields exactly one new draw, first + 1.
        fileClock.seconds += 60;
        QCOMPARE(newestListed(), first + 1);

        // A second schedule on the same file with its clock two intervals past start; its update
        // stores the draw after first + 1.
        test::TestClock otherClock {start + 120};
        DrawStore otherStore;
        QVERIFY(otherStore.open(file));
        DrawGenerator otherGenerator(random);
        DrawSchedule otherSchedule(otherStore, otherGenerator, otherClock, settings);
        QVERIFY(otherSchedule.update());
        QCOMPARE(otherSchedule.latest()->issue, first + 2);
        // This handler's own clock is still one interval past start, yet it lists the draw the
        // other schedule stored.
        QCOMPARE(newestListed(), first + 2);
        QCOMPARE(newestListed(), first + 2);
    }

    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errcode");
        // Errcode "1" marks a body that cannot be read, "2" one whose hex matches no waiting call
        // key, "0" a good key exchange.
        QTest::newRow("empty") << QByteArray() << "1";
        QTest::newRow("not a form") << QByteArray("{\"funname\":\"init\"}") << "1";
        QTest::newRow("empty field") << QByteArray("DATA=") << "1";
        QTest::newRow("key exchange without stamp") << QByteArray("DATA=GETRAND?") << "1";
        QTest::newRow("key exchange with text") << QByteArray("DATA=GETRAND?soon") << "1";
        QTest::newRow("not hex") << QByteArray("DATA=XYZ123") << "1";
        QTest::newRow("odd hex") << QByteArray("DATA=ABC") << "1";
        // The length is given as 9 because the bytes hold a NUL that would otherwise end the
        // literal.
        QTest::newRow("binary") << QByteArray("DATA=\x00\xff\xfe\x80", 9) << "1";
        // "DATA=" plus maxBodySize letters is five bytes over the limit.
        QTest::newRow("too long") << QByteArray("DATA=") + QByteArray(ProtocolHandler::maxBodySize, 'A')
                                  << "1";
        QTest::newRow("hex of no call key") << QByteArray("DATA=00112233445566778899") << "2";
        // The field must be named exactly DATA; a near name is treated as no field at all.
        QTest::newRow("other field") << QByteArray("DAT=GETRAND?1") << "1";
        // The DATA field is found among others, and its %3F is decoded to "?" before the key
        // exchange is recognised.
        QTest::newRow("key exchange among other fields") << QByteArray("a=1&DATA=GETRAND%3F17&b=2") << "0";
    }

    // Each row posts its body unchanged, with no key exchange before it.
    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, errcode);
        const QJsonObject reply = post(body);
        QCOMPARE(reply.value(QLatin1String("errcode")).toString(), errcode);
        // Every reply, success or refusal, carries a non-empty msg.
        QVERIFY(!reply.value(QLatin1String("msg")).toString().isEmpty());
        // A refused body gets an empty data field.
        if (errcode != QLatin1String("0"))
            QCOMPARE(reply.value(QLatin1String("data")).toString(), QString());
    }

    void refusedCalls_data()
    {
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<QString>("errcode");
        // Errcode "3" is an unknown funname, "1" a malformed envelope, "4" a select_draw count
        // that is not accepted, "2" a text that is not JSON.
        QTest::newRow("unknown call") << envelope(QStringLiteral("drop_table"), {}) << "3";
        QTest::newRow("no funname") << QStringLiteral("{\"rand\":\"1\",\"appid\":\"2213\",\"param\":[]}")
                                    << "1";
        // Rand 10000 has five digits; 9999, the largest four-digit rand, is accepted in
        // newestDraw.
        QTest::newRow("rand beyond four digits") << envelope(QStringLiteral("init"), {}, 10000) << "1";
        QTest::newRow("negative rand") << envelope(QStringLiteral("init"), {}, -1) << "1";
        QTest::newRow("select_draw without count")
            << envelope(QStringLiteral("select_draw"), {QString()}) << "4";
        QTest::newRow("select_draw count zero")
            << envelope(QStringLiteral("select_draw"), {QString(), "0"}) << "4";
        QTest::newRow("select_draw count text")
            << envelope(QStringLiteral("select_draw"), {QString(), "all"}) << "4";
        // Only a plain count: nothing that a 32-bit reading would wrap or cut short.
        QTest::newRow("select_draw count wrapping to 1")
            << envelope(QStringLiteral("select_draw"), {QString(), "4294967297"}) << "4";
        // -4294967294 taken modulo 4294967296 is 2, and the row above is 4294967296 + 1, which
        // wraps to 1; both must be refused rather than read as small counts.
        QTest::newRow("select_draw negative count wrapping to 2")
            << envelope(QStringLiteral("select_draw"), {QString(), "-4294967294"}) << "4";
        QTest::newRow("select_draw count with text after it")
            << envelope(QStringLiteral("select_draw"), {QString(), "7abc"}) << "4";
        QTest::newRow("select_draw count with sign")
            << envelope(QStringLiteral("select_draw"), {QString(), "+7"}) << "4";
        QTest::newRow("select_draw count with blank")
            << envelope(QStringLiteral("select_draw"), {QString(), " 7"}) << "4";
        // A text that is not JSON gets errcode "2", the code also used for hex that matches no
        // key.
        QTest::newRow("not JSON") << QStringLiteral("funname=init") << "2";
    }

    void refusedCalls()
    {
        QFETCH(QString, envelope);
        QFETCH(QString, errcode);
        // Each row gets its own fresh key, so a refusal here leaves no key behind for the next
        // row.
        const QJsonObject reply = post(body(envelope, fetchKey()));
        QCOMPARE(reply.value(QLatin1String("errcode")).toString(), errcode);
        QVERIFY(!reply.value(QLatin1String("msg")).toString().isEmpty());
    }

    // A call key serves one call, for a short time, and only if this service issued it.
    void callKeys()
    {
        const QString init = envelope(QStringLiteral("init"), {});
        const QByteArray once = body(init, fetchKey());
        // The same enciphered body posted twice: the first use consumes the key, the second finds
        // none.
        QCOMPARE(post(once).value(QLatin1String("errcode")).toString(), QStringLiteral("0"));
        QCOMPARE(post(once).value(QLatin1String("errcode")).toString(), QStringLiteral("2"));

        // A well-formed key that this registry never issued is refused the same way.
        QCOMPARE(post(body(init, "0123456789abcdef")).value(QLatin1String("errcode")).toString(),
            QStringLiteral("2"));

        const QByteArray late = body(init, fetchKey());
        // Advancing the shared clock 31 seconds puts the key past its lifetime before it is used.
        clock.seconds += 31;
        QCOMPARE(post(late).value(QLatin1String("errcode")).toString(), QStringLiteral("2"));
        // The same advance also expires the key left unused by the key exchange row of bodies, so
        // nothing waits.
        QCOMPARE(keys->waiting(), 0);
    }

    // One connection that asks for key after key pushes out its own oldest keys, never those of
    // another connection; a call may come on another connection than its key exchange.
    void callKeysOfConnections()
    {
        CallKeyLimits limits;
        // At most two waiting keys per connection, eight in all.
        limits.perConnection = 2;
        limits.capacity = 8;
        CallKeyRegistry pool(*cipher, clock, limits);
        // Connection 2 takes one key before connection 1 asks for 101.
        const QByteArray other = pool.issue(2);
        const QByteArray floodFirst = pool.issue(1);
        QByteArray floodLast;
        for (int i = 0; i < 100; ++i)
            floodLast = pool.issue(1);
        // Three wait: connection 2's key and connection 1's two newest; the other 99 of connection
        // 1 were pushed out.
        QCOMPARE(pool.waiting(), 3);
        // Connection 1's first key was among those pushed out.
        QVERIFY(!pool.take(call(floodFirst), 1));
        // Taken on connection 3, so a key is not bound to the connection that exchanged it.
        QCOMPARE(pool.take(call(other), 3), other);
        QCOMPARE(pool.take(call(floodLast), 1), floodLast);
        // One left: connection 1's second newest key.
        QCOMPARE(pool.waiting(), 1);
    }

    // The keys of a closed connection wait on for a call on another connection, and are the first
    // to go when the pool is full: connections that open, take keys and close again push out none
    // of the keys of open connections.
    void callKeysOfClosedConnections()
    {
        CallKeyLimits limits;
        limits.perConnection = 2;
        limits.capacity = 4;
        CallKeyRegistry pool(*cipher, clock, limits);
        // Connection 1 closes right after its key exchange, and the call then arrives on
        // connection 2.
        const QByteArray handedOver = pool.issue(1);
        pool.release(1);
        QCOMPARE(pool.take(call(handedOver), 2), handedOver);

        // Connection 3 closes early; connections 4 and 5 stay open.
        const QByteArray closedEarly = pool.issue(3);
        pool.release(3);
        const QByteArray open = pool.issue(4);
        const QByteArray alsoOpen = pool.issue(5);
        // Twenty connections each take two keys and close, far more keys than the capacity of
        // four.
        for (CallKeyRegistry::ConnectionId churn = 10; churn < 30; ++churn) {
            pool.issue(churn);
            pool.issue(churn);
            pool.release(churn);
        }
        // The pool stays at capacity, four keys.
        QCOMPARE(pool.waiting(), 4);
        // Closed connections' keys go first, so connection 3's key, the oldest of them, is gone.
        QVERIFY(!pool.take(call(closedEarly), 6));
        // The open connections' keys survive all the churn.
        QCOMPARE(pool.take(call(open), 4), open);
        QCOMPARE(pool.take(call(alsoOpen), 6), alsoOpen);
    }

    // Envelopes that no waiting key fits, however large, are refused while the registry is full,
    // and the key a client waits for is still found among all the others.
    void floodOfRefusedCalls()
    {
        CallKeyLimits limits;
        limits.capacity = 1024;
        CallKeyRegistry full(*cipher, clock, limits);
        // 1023 keys spread over connections at the default per-connection share, so no connection
        // pushes out its own keys.
        for (int i = 0; i < 1023; ++i)
            full.issue(CallKeyRegistry::ConnectionId(i / limits.perConnection + 1));
        // This key makes the registry full at 1024.
        const QByteArray mine = full.issue(5000);
        // The envelope carries a 30000-character param, making each refused text large.
        const QString large
            = ProtocolCipher::urlEscape(envelope(QStringLiteral("init"), {QString(30000, u'x')}));
        for (int i = 0; i < 5; ++i)
            QVERIFY(!full.take(cipher->encipherRequest(large, ProtocolCipher::makeCallKey())));
        // Refused takes remove nothing, and the registry stays full.
        QCOMPARE(full.waiting(), 1024);
        // The take without a connection still finds the one key among 1024.
        QCOMPARE(full.take(call(mine)), mine);
        QCOMPARE(full.waiting(), 1023);
    }

    // What the listening socket reads of a request head before the HTTP layer has it: where the head
    // ends, whether the connection closes after the answer, the body length announced.
    void requestHead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<bool>("closes");
        // A length the head does not announce, or one not accepted as a number, is expected as -1.
        QTest::addColumn<qint64>("length"); // -1: none announced
        QTest::addColumn<bool>("encoded"); // a Transfer-Encoding
        const QByteArray line = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("head and body")
            << line + "Content-Length: 4\r\n\r\nDATA" << line.size() + 21 << false << qint64(4) << false;
        // Without the blank line the head has no end yet, which is -1.
        QTest::newRow("not complete yet") << line + "Content-Length: 4\r\n"
                                          << qsizetype(-1) << false << qint64(4) << false;
        // 16 bytes of request line, 22 of the length line and one bare newline give 39.
        QTest::newRow("lines ending in LF alone")
            << QByteArray("POST / HTTP/1.1\nContent-Length: 70000\n\nDATA") << qsizetype(39) << false
            << qint64(70000) << false;
        // The four bytes of empty lines before the request line are passed over, not taken as the
        // end.
        QTest::newRow("empty lines before the request line")
            << "\r\n\r\n" + line + "\r\n"
            << qsizetype(4) + line.size() + 2 << false << qint64(-1) << false;
        // 18 bytes of request line and 4 of line ends give 22; HTTP/1.0 closes after the answer
        // unless asked not to.
        QTest::newRow("HTTP/1.0") << QByteArray("GET /page HTTP/1.0\r\n\r\n") << qsizetype(22) << true
                                  << qint64(-1) << false;
        // Keep-Alive on HTTP/1.0 keeps the connection open.
        QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n")
                                             << qsizetype(42) << false << qint64(-1) << false;
        // The header name and the value "Close" match without regard to case.
        QTest::newRow("Connection: close") << line + "connection: Close\r\n\r\n"
                                           << line.size() + 21 << true << qint64(-1) << false;
        // Of two lengths, 20 and 23 bytes of lines plus the blank line give 45, and the larger
        // value, 90000, is the one reported.
        QTest::newRow("the largest of two lengths")
            << line + "Content-Length: 10\r\nContent-Length: 90000\r\n\r\n"
            << line.size() + 45 << false << qint64(90000) << false;
        // A length too large for 64 bits is reported as the largest qint64, not as no length.
        QTest::newRow("length beyond 64 bits")
            << line + "Content-Length: 99999999999999999999999\r\n\r\n"
            << line.size() + 43 << false << std::numeric_limits<qint64>::max() << false;
        // A negative length is not a number and counts as none announced.
        QTest::newRow("length not a number") << line + "Content-Length: -5\r\n\r\n"
                                             << line.size() + 22 << false << qint64(-1) << false;
        // 28 bytes of Transfer-Encoding line and 2 of blank line end the head at line.size() + 30;
        // the chunked body is left unread.
        QTest::newRow("chunked") << line + "Transfer-Encoding: chunked\r\n\r\n5\r\nDATA=\r\n0\r\n\r\n"
                                 << line.size() + 30 << false << qint64(-1) << true;
    }

    void requestHead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, end);
        QFETCH(bool, closes);
        QFETCH(qint64, length);
        QFETCH(bool, encoded);
        QCOMPARE(RequestHead::endOf(bytes), end);
        // The same end when the bytes come one at a time and each search starts where the last left off.
        qsizetype piecewise = -1;
        // Each prefix grows by one byte and the search starts three bytes before its end, so a
        // four-byte terminator finishing on the new byte is still found; the loop stops at the
        // first end.
        for (qsizetype size = 1; size <= bytes.size() && piecewise < 0; ++size)
            piecewise = RequestHead::endOf(bytes.left(size), qMax<qsizetype>(0, size - 3));
        QCOMPARE(piecewise, end);
        // Only the head is read, or all the bytes when the head has no end yet.
        const RequestHead head = RequestHead::read(end < 0 ? bytes : bytes.left(end));
        QCOMPARE(head.closeAfterAnswer, closes);
        QCOMPARE(head.contentLength.value_or(-1), length);
        QCOMPARE(head.transferEncoding, encoded);
    }

    // The limits fitted to the descriptors the process may open leave room for the store and Qt, and
    // the key pool holds the keys of every open connection twice over.
    void limitsFitted_data()
    {
        QTest::addColumn<qint64>("openFileLimit");
        QTest::addColumn<int>("connections");
        // A limit of 0 counts as unknown and keeps the default of 1024 connections; 2048
        // descriptors do not raise it.
        QTest::newRow("limit unknown") << qint64(0) << 1024;
        QTest::newRow("plenty of descriptors") << qint64(2048) << 1024;
        // With fewer descriptors, reservedDescriptors are kept back from the limit before the rest
        // become connections.
        QTest::newRow("a shell's 1,024") << qint64(1024) << 1024 - ServiceLimits::reservedDescriptors;
        QTest::newRow("very few") << qint64(70) << 70 - ServiceLimits::reservedDescriptors;
        // Even when fewer than the reserve are available, one connection remains.
        QTest::newRow("fewer than kept back") << qint64(10) << 1;
    }

    void limitsFitted()
    {
        QFETCH(qint64, openFileLimit);
        QFETCH(int, connections);
        const ServiceLimits limits = ServiceLimits().fitted(openFileLimit);
        QCOMPARE(limits.connections.connections, connections);
        QVERIFY(limits.connections.connectionsPerAddress <= connections);
        // Room for every connection's full share of keys twice over.
        QVERIFY(limits.callKeys.capacity >= 2 * connections * limits.callKeys.perConnection);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("port");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("delay");
        const int run = int(ServiceOptions::Outcome::Run);
        const int error = int(ServiceOptions::Outcome::Error);
        // With no arguments: port 19200, an interval of 300 and a delay of 5.
        QTest::newRow("defaults") << QStringList {} << run << 19200 << qint64(300) << qint64(5);
        QTest::newRow("checker form") << QStringList {"--port", "0", "--db", "x.sqlite", "--interval", "20"}
                                      << run << 0 << qint64(20) << qint64(5);
        // An interval of 8 alone gives an effective delay of 2, shorter than the interval.
        QTest::newRow("short interval, shorter delay")
            << QStringList {"--interval", "8"} << run << 19200 << qint64(8) << qint64(2);
        QTest::newRow("given delay") << QStringList {"--interval", "8", "--publish-delay", "7"} << run
                                     << 19200 << qint64(8) << qint64(7);
        // A delay equal to the interval is refused.
        QTest::newRow("delay not shorter") << QStringList {"--interval", "8", "--publish-delay", "8"} << error
                                           << 0 << qint64(0) << qint64(0);
        QTest::newRow("port too big")
            << QStringList {"--port", "70000"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("port not a number")
            << QStringList {"--port", "http"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("interval zero")
            << QStringList {"--interval", "0"} << error << 0 << qint64(0) << qint64(0);
        // A history of 49 is refused, below the least of 50.
        QTest::newRow("history below 50")
            << QStringList {"--history", "49"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("unknown option") << QStringList {"--verbose"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("missing value") << QStringList {"--db"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("stray argument")
            << QStringList {"draws.sqlite"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("listen on a name")
            << QStringList {"--listen", "example.org"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("version not decimal")
            << QStringList {"--update-version", "2.0-beta"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("public url not http")
            << QStringList {"--public-url", "file:///tmp"} << error << 0 << qint64(0) << qint64(0);
        // A zone is accepted either by name or as an offset from UTC.
        QTest::newRow("zone by name")
            << QStringList {"--zone", "Asia/Shanghai"} << run << 19200 << qint64(300) << qint64(5);
        QTest::newRow("zone by offset")
            << QStringList {"--zone", "UTC+05:30"} << run << 19200 << qint64(300) << qint64(5);
        QTest::newRow("no such zone")
            << QStringList {"--zone", "Mars/Olympus"} << error << 0 << qint64(0) << qint64(0);
        QTest::newRow("help") << QStringList {"--help"} << int(ServiceOptions::Outcome::Help) << 0
                              << qint64(0) << qint64(0);
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, outcome);
        ServiceOptions parsed;
        QString message;
        // A program name is prepended, since parse reads the arguments from the second item on.
        QCOMPARE(int(ServiceOptions::parse(QStringList {"marovane-service"} + arguments, parsed, message)),
            outcome);
        // An error or help result must explain itself in the message; no parsed fields are checked
        // then.
        if (outcome == int(ServiceOptions::Outcome::Error) || outcome == int(ServiceOptions::Outcome::Help)) {
            QVERIFY(!message.isEmpty());
            return;
        }
        QTEST(int(parsed.port), "port");
        QTEST(parsed.interval, "interval");
        QTEST(parsed.effectivePublishDelay(), "delay");
        // No row sets a listen address, so each run row must listen on the local host and announce
        // the program's own version.
        QCOMPARE(parsed.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(parsed.announcedVersion, QString::fromLatin1(programVersionText));
    }

    void page()
    {
        const QList<StoredDraw> draws {draw(1002, "01,02,03,04,05,06,07,08,09,10"),
            draw(1001, "10,09,08,07,06,01,02,03,04,05"), draw(1000, "01,03,05,07,09,02,04,06,08,10")};
        // Counts how often each number 1 to 10 falls among a draw's first five: 01 is in the first
        // five of issues 1002 and 1000, so its count is 2, while 02 is only in 1002's, so its
        // count is 1.
        QCOMPARE(PageRenderer::topFiveCounts(draws), (QList<int> {2, 1, 2, 1, 2, 1, 2, 1, 2, 1}));

        // The upcoming draw has no numbers; the page uses only its issue and time.
        StoredDraw next = draw(1003, "");
        next.drawTime = QStringLiteral("2026-03-01 12:05:00");
        const QString html = PageRenderer::render(draws, next);
        QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>")));
        // Ten bars, one for each number counted above.
        QCOMPARE(html.count(QLatin1String("<div class=\"bar\">")), 10);
        QVERIFY(html.contains(QLatin1String("<div class=\"average\" style=\"bottom:")));
        QVERIFY(html.contains(QLatin1String("1003")));
        QVERIFY(html.contains(QLatin1String("2026-03-01 12:05:00")));
        // One block for each of the three draws passed.
        QCOMPARE(html.count(QLatin1String("<div class=\"draw\">")), 3);
        // Nothing the web view would fetch or follow, and nothing that navigates by itself.
        for (const char *outside : {"src=", "href=", "url(", "@import", "<script", "http-equiv", "<a "})
            QVERIFY2(!html.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
    }

    void updateFiles()
    {
        QTemporaryDir dir;
        // The offered file, with its manifest beside it under the same name plus ".manifest".
        const QString path = dir.filePath(QStringLiteral("marovane-1.5.tar"));
        QVERIFY(test::writeBytes(path, "program"));
        QVERIFY(test::writeBytes(path + QStringLiteral(".manifest"), "manifest"));

        UpdateFiles updates(path);
        // Check passes on files that exist, here with no error text wanted.
        QVERIFY(updates.check(nullptr));
        QCOMPARE(updates.content(QStringLiteral("marovane-1.5.tar")), QByteArray("program"));
        QCOMPARE(updates.content(QStringLiteral("marovane-1.5.tar.manifest")), QByteArray("manifest"));
        // Only the two exact names are served: the empty name, another file, a path leaving the
        // directory and near names all give nothing.
        for (const char *other : {"", "protocol.ini", "../marovane-1.5.tar",
                 "marovane-1.5.tar.manifest.manifest", "marovane-1.5.tar.sig"})
            QVERIFY2(!updates.content(QString::fromLatin1(other)), other);
        // After setManifest, the manifest name serves the given text in place of the file's bytes.
        updates.setManifest("made here");
        QCOMPARE(updates.content(QStringLiteral("marovane-1.5.tar.manifest")), QByteArray("made here"));

        // A default-constructed UpdateFiles offers nothing and serves no name.
        QVERIFY(!UpdateFiles().isOffered());
        QVERIFY(!UpdateFiles().content(QStringLiteral("marovane-1.5.tar")));
        QString error;
        // Checking a file that does not exist fails, and the error text names it.
        QVERIFY(!UpdateFiles(dir.filePath(QStringLiteral("missing"))).check(&error));
        QVERIFY(error.contains(QLatin1String("missing")));
    }
};

// Runs the test case under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstServerProtocol)
#include "tst_server_protocol.moc"
