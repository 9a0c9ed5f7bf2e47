/*
 * Drives RpcChannel and ServiceClient against FakeService, an in-process transport that plays the
 * service's side of each exchange. Every call is a pair of posts: a key exchange that hands out a
 * fresh call key, then the enciphered envelope, whose reply the channel checks and decodes. The
 * channel tests pin how each failing reply maps to an error code and message, how the envelope
 * looks on the wire, and how the timestamp and rand come from the clock. The client tests cover
 * retrying "init", reading its startup fields, and the draw and issue calls against the endpoint
 * "init" named. They also cover the record cutting and splitting those calls rely on.
 */
#include "TestClock.h"
#include "TestFiles.h"
#include "service/HttpTransport.h"
#include "service/RequestEnvelope.h"
#include "service/RpcChannel.h"
#include "service/ServiceClient.h"

#include <QTest>

#include <functional>

using namespace marovane;
using marovane::test::TestClock;

namespace {

// Shared by the fake service and every channel or client under test, so both ends encipher and
// decipher with the same parameters.
const ProtocolCipher cipher {"27ab1903k64qz5r88mt2213", 7919};

// The time and uptime of the calls.
constexpr qint64 callTime = 1714564800;
// Fixed clock readings, so each test's timestamp and rand are the same on every run;
// randAndTimeStamp changes the uptime to steer the rand.
constexpr qint32 callUptime = 123456;

// A plan service on the other side of a fake transport. It answers key exchanges with a fresh call
// key and hands each deciphered call to `answer`, whose result goes back as the body. `keyReply` and
// `callReply`, when set, replace the whole body of the key exchange or of the call.
class FakeService final : public HttpTransport
{
public:
    // One request as the fake received it, kept in arrival order in `posts`.
    struct Post
    {
        QString url;
        QByteArray body;
    };

    // Key exchanges are told apart by their prefix alone. Every other body is taken as a call,
    // deciphered with the last key this fake handed out. A channel that called without a fresh
    // exchange would therefore meet the "bad request" reply.
    QByteArray post(const QString &url, const QByteArray &body) override
    {
        posts.append({url, body});
        // When `keyReply` is set, even to empty bytes, `callKey` is never renewed, and the channel
        // is expected to stop before sending the envelope.
        if (body.startsWith(ProtocolCipher::keyExchangePrefix)) {
            if (keyReply)
                return *keyReply;
            // A new key on each exchange: a call can only be read with the key of the exchange
            // just before it.
            callKey = ProtocolCipher::makeCallKey();
            return replyText("0", "", cipher.encipherCallKey(callKey)).toUtf8();
        }
        // Skips the data prefix and reads the rest as the enciphered request text.
        const auto envelopeText = cipher.decipherRequest(
            QString::fromLatin1(body.mid(int(strlen(ProtocolCipher::dataPrefix)))), callKey);
        if (!envelopeText)
            return replyText("7", "bad request", "").toUtf8();
        envelopes.append(*RequestEnvelope::fromText(*envelopeText));
        // The envelope is recorded before `callReply` takes over, so tests can check what was sent
        // even when they dictate the answer.
        if (callReply)
            return *callReply;
        // With neither set the reply is empty bytes, which the channel reports as code 9999,
        // "服务器访问失败!".
        return answer ? answer(envelopes.last()) : QByteArray();
    }

    // Plain reads are logged and answered with `readBody`, whatever the address.
    QByteArray readUrl(const QString &url) override
    {
        reads.append(url);
        return readBody;
    }

    // A successful reply whose "data" is the given document enciphered for the call.
    static QByteArray decodedReply(const RequestEnvelope &envelope, const QString &document)
    {
        // The data is enciphered with the envelope's own rand, so the reply decodes only for the
        // call it answers.
        return replyText("0", "成功", cipher.encipherData(document, envelope.rand)).toUtf8();
    }

    QList<Post> posts;
    QList<RequestEnvelope> envelopes;
    QStringList reads;
    std::optional<QByteArray> keyReply;
    std::optional<QByteArray> callReply;
    std::function<QByteArray(const RequestEnvelope &)> answer;
    QByteArray readBody;
    // The key from the latest exchange; every call is deciphered with it.
    QByteArray callKey;
};

// The protocol configuration the client loads, read from the test data files.
ProtocolConfig shippedConfig()
{
    return ProtocolConfig::fromFile(test::shippedProtocolConfig());
}

} // namespace

class TstServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void keyExchangeFails_data();
    void keyExchangeFails();
    void callFails_data();
    void callFails();
    void decodedCall();
    void emptyDataKeepsEnvelopeReply();
    void envelopeOnTheWire();
    void randAndTimeStamp();

    void initializeNeverAnswered();
    void initializeRetriesThenConnects();
    void initializeWithBrokenConfig();
    void startupFieldsBounded();
    void newestDraw_data();
    void newestDraw();
    void newestDrawFailure();
    void selectDraws();
    void selectDrawsFailure();
    void cutRecordText_data();
    void cutRecordText();
    void splitRecords_data();
    void splitRecords();
    void readNewestIssue();
};

// Empty bytes and unparseable text give different 9999 messages, "失败" and "错误", so the two cases
// stay apart. A nonzero code passes its code and message through, and a numeric code comes back as
// its text.
void TstServiceClient::keyExchangeFails_data()
{
    QTest::addColumn<QByteArray>("keyReply");
    QTest::addColumn<QString>("errcode");
    QTest::addColumn<QString>("msg");
    QTest::newRow("no bytes") << QByteArray() << "9999"
                              << "服务器访问失败!";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "9999"
                              << "服务器访问错误!";
    QTest::newRow("refused") << replyText("1", "应用已停用", "").toUtf8() << "1"
                             << "应用已停用";
    // The message bytes here are GBK, not UTF-8, and must still come out as readable text.
    QTest::newRow("refused, GBK text")
        << QByteArray("{\"errcode\":\"3\",\"msg\":\"\xbe\xdc\xbe\xf8\"}") << "3"
        << "拒绝";
    QTest::newRow("number code") << QByteArray("{\"errcode\":2,\"msg\":\"m\"}") << "2"
                                 << "m";
    // Long texts are cut where they come in, so that no message box has to lay out megabytes.
    QTest::newRow("message of 3 MB") << replyText("7", QString(3 * 1024 * 1024, u'长'), "").toUtf8() << "7"
                                     << QString(ServiceReply::messageLimit - 1, u'长') + QStringLiteral("…");
    // The first emoji would occupy units limit − 1 and limit. Keeping limit − 1 units would leave
    // half of it, so both of its units go and only the limit − 2 letters stay before the ellipsis.
    QTest::newRow("message cut before a pair")
        << replyText("7", QString(ServiceReply::messageLimit - 2, u'a') + QStringLiteral("😀😀"), "").toUtf8()
        << "7" << QString(ServiceReply::messageLimit - 2, u'a') + QStringLiteral("…");
    QTest::newRow("long code") << replyText(QString(5000, u'9'), "m", "").toUtf8()
                               << QString(ServiceReply::codeLimit - 1, u'9') + QStringLiteral("…") << "m";
    // A success code with no key, or a key that is not hex, still fails the exchange: the channel
    // cannot encipher the call without a key.
    QTest::newRow("agreed without key") << replyText("0", "", "").toUtf8() << "9999"
                                        << "服务器访问错误!";
    QTest::newRow("key not hex") << replyText("0", "", "xyz").toUtf8() << "9999"
                                 << "服务器访问错误!";
}

void TstServiceClient::keyExchangeFails()
{
    QFETCH(QByteArray, keyReply);
    FakeService service;
    // Replaces the reply to every key exchange this channel makes.
    service.keyReply = keyReply;
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    // The address every post goes to, and the appid the envelope carries, 2213 here.
    channel.setEndpoint("http://service.test/", 2213);
    ServiceReply reply;
    QVERIFY(!channel.callAndDecode(reply, "init", {}));
    QCOMPARE(service.posts.size(), 1); // the envelope is never sent
    QTEST(reply.errorCode(), "errcode");
    QTEST(reply.message(), "msg");
}

// Failures after a successful exchange. A refusal keeps the service's code and message. Data that
// cannot be turned back into a document gives the message with a trailing "2", unlike an envelope
// that is not JSON.
void TstServiceClient::callFails_data()
{
    QTest::addColumn<QByteArray>("callReply");
    QTest::addColumn<QString>("errcode");
    QTest::addColumn<QString>("msg");
    QTest::newRow("no bytes") << QByteArray() << "9999"
                              << "服务器访问失败!";
    QTest::newRow("not JSON") << QByteArray("Internal Server Error") << "9999"
                              << "服务器访问错误!";
    QTest::newRow("refused") << replyText("5", "参数错误", "AB").toUtf8() << "5"
                             << "参数错误";
    QTest::newRow("data not hex") << replyText("0", "", "not hex").toUtf8() << "9999"
                                  << "服务器访问错误!2";
    // Enciphered with rand 0, not the call's rand; the row only pins that text decoding to
    // something other than JSON fails like text that is not hex.
    QTest::newRow("data hex but not JSON")
        << replyText("0", "", cipher.encipherData("not json", 0)).toUtf8() << "9999"
        << "服务器访问错误!2";
}

void TstServiceClient::callFails()
{
    QFETCH(QByteArray, callReply);
    FakeService service;
    service.callReply = callReply;
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    channel.setEndpoint("http://service.test/", 2213);
    ServiceReply reply;
    QVERIFY(!channel.callAndDecode(reply, "newestdraw", {}));
    // Both the key exchange and the call went out; only the reply failed.
    QCOMPARE(service.posts.size(), 2);
    QTEST(reply.errorCode(), "errcode");
    QTEST(reply.message(), "msg");
}

void TstServiceClient::decodedCall()
{
    FakeService service;
    service.answer = [](const RequestEnvelope &envelope) {
        return FakeService::decodedReply(envelope, "{\"errcode\":0,\"data\":\"前5独胆\"}");
    };
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    channel.setEndpoint("http://service.test/", 2213);
    ServiceReply reply;
    QVERIFY(channel.callAndDecode(reply, "newestdraw", {"t"}));
    // The result document replaces the envelope reply.
    QCOMPARE(reply.memberText("data"), QString("前5独胆"));
    QCOMPARE(reply.message(), QString());

    // A service written in C may send the zero byte that ends its text.
    service.answer = [](const RequestEnvelope &envelope) {
        return FakeService::decodedReply(envelope, "{\"data\":\"x\"}") + QByteArray(1, '\0');
    };
    // The same channel makes a second call; each call exchanges a key again, so reuse needs no
    // reset.
    QVERIFY(channel.callAndDecode(reply, "newestdraw", {}));
    QCOMPARE(reply.memberText("data"), QString("x"));
}

// A success whose "data" is empty leaves the envelope reply itself as the result. Its code and
// message are kept, and "data" reads as an empty string member.
void TstServiceClient::emptyDataKeepsEnvelopeReply()
{
    FakeService service;
    service.callReply = replyText("0", "好", "").toUtf8();
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    channel.setEndpoint("http://service.test/", 2213);
    ServiceReply reply;
    QVERIFY(channel.callAndDecode(reply, "init", {}));
    QCOMPARE(reply.errorCode(), QString("0"));
    QCOMPARE(reply.message(), QString("好"));
    JsonType type = JsonType::None;
    QCOMPARE(reply.memberText("data", &type), QString());
    QCOMPARE(type, JsonType::String);
}

void TstServiceClient::envelopeOnTheWire()
{
    FakeService service;
    service.callReply = replyText("0", "", "").toUtf8();
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    channel.setEndpoint("http://service.test/x.php", 2213);
    ServiceReply reply;
    QString raw;
    int rand = -1;
    // `call` keeps empty texts in place and reports the raw reply text and the rand it used.
    QVERIFY(channel.call("select_draw", {"", "50"}, reply, &raw, &rand));
    QCOMPARE(raw, replyText("0", "", ""));
    // `callWithTexts` stops at the first empty text, so {"T", "", "X"} goes out as {"T"}.
    QVERIFY(channel.callWithTexts(reply, "f", {"T", "", "X"}));

    QCOMPARE(service.posts.size(), 4);
    for (const auto &post : service.posts)
        QCOMPARE(post.url, QString("http://service.test/x.php"));
    // The key exchange carries only the channel's timestamp, no envelope.
    QCOMPARE(service.posts[0].body, "DATA=GETRAND?" + channel.timeStampText().toLatin1());
    QVERIFY(service.posts[1].body.startsWith("DATA="));
    const QByteArray hex = service.posts[1].body.mid(5);
    // The enciphered call is sent as upper-case hex after "DATA=".
    QCOMPARE(hex, hex.toUpper());

    const RequestEnvelope &first = service.envelopes[0];
    // The rand `call` reports is the one inside the envelope, the same one the reply's data is
    // enciphered with.
    QCOMPARE(first.rand, rand);
    QCOMPARE(first.funname, QString("select_draw"));
    QCOMPARE(first.appid, QString("2213"));
    QCOMPARE(first.param, QStringList({"", "50"}));
    QCOMPARE(service.envelopes[1].param, QStringList({"T"}));
}

void TstServiceClient::randAndTimeStamp()
{
    FakeService service;
    TestClock clock {callTime, callUptime};
    RpcChannel channel(service, cipher, clock);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(clock.seconds, Qt::LocalTime);
    // The stamp is the clock's seconds moved by the local zone's offset and back by eight hours.
    // In a UTC+8 zone the offset cancels and the stamp equals callTime; in UTC it is callTime −
    // 28800.
    const qint64 stamp = clock.seconds + local.offsetFromUtc() - 8 * 3600;
    QCOMPARE(channel.timeStampText(), QString::number(stamp));
    // The uptime is chosen so that (stamp + uptime) mod 10000 is the wanted rand. With stamp
    // 1714564800, stamp mod 10000 is 4800, so uptime is 5678 − 4800 + 10000 = 10878. The added
    // 10000 keeps the uptime positive.
    clock.uptimeMs = int(5678 - stamp % 10000 + 10000);
    QCOMPARE(channel.makeRand(), 5678);
    clock.uptimeMs = int(42 - stamp % 10000 + 10000);
    QCOMPARE(channel.makeRand(), 42);
}

void TstServiceClient::initializeNeverAnswered()
{
    FakeService service;
    service.keyReply = QByteArray();
    TestClock clock {callTime, callUptime};
    ServiceClient client(service, shippedConfig(), clock);
    int pumped = 0;
    client.setEventPump(EventPump([&] { ++pumped; }));
    QVERIFY(!client.initialize("http://127.0.0.1:19300/appinit.php", 2213));
    // Ten attempts, each a lone key exchange, with the event pump run once per failed attempt.
    QCOMPARE(service.posts.size(), 10);
    QCOMPARE(pumped, 10);
    // The error joins a fixed prefix, the service's message and its code.
    QCOMPARE(client.lastError(), QString("初始化连接服务器失败！：服务器访问失败! 错误代码：9999"));

    // A refusal from the service also ends in failure and is reported with the service's own code
    // and message.
    service.keyReply = replyText("1", "版本过旧", "").toUtf8();
    QVERIFY(!client.initialize("http://127.0.0.1:19300/appinit.php", 2213));
    QCOMPARE(client.lastError(), QString("初始化连接服务器失败！：版本过旧 错误代码：1"));
}

void TstServiceClient::initializeRetriesThenConnects()
{
    FakeService service;
    int calls = 0;
    // The first two calls get empty bytes, so "init" succeeds on its third attempt.
    service.answer = [&](const RequestEnvelope &envelope) {
        if (++calls < 3)
            return QByteArray();
        return FakeService::decodedReply(envelope,
            "{\"drawurl\":\"http://data.test/d.php\",\"newphase\":"
            "\"http://data.test/issue.txt\",\"advert1\":\"http://data.test/\","
            "\"version\":1.5,\"unused\":\"x\"}");
    };
    TestClock clock {callTime, callUptime};
    ServiceClient client(service, shippedConfig(), clock);
    int pumped = 0;
    client.setEventPump(EventPump([&] { ++pumped; }));
    QVERIFY(client.initialize("http://boot.test/appinit.php", 2213));
    // Two failed attempts, two pumps; the successful one pumps none.
    QCOMPARE(pumped, 2);
    QCOMPARE(service.envelopes.size(), 3);
    QCOMPARE(service.envelopes.last().funname, QString("init"));
    QCOMPARE(service.envelopes.last().param, QStringList());
    // "init" goes to the bootstrap address given to `initialize`.
    QCOMPARE(service.posts.last().url, QString("http://boot.test/appinit.php"));

    const StartupConfig startup = client.startupConfig();
    QCOMPARE(startup.drawurl, QString("http://data.test/d.php"));
    QCOMPARE(startup.newphase, QString("http://data.test/issue.txt"));
    QCOMPARE(startup.advert1, QString("http://data.test/"));
    // The numeric version is taken as its text, and the unknown "unused" member is ignored.
    QCOMPARE(startup.version, QString("1.5"));
    // A field "init" did not send stays empty.
    QCOMPARE(startup.proupurl, QString());

    // The data calls go to the endpoint that "init" named, the plain read to the issue address.
    service.answer = [](const RequestEnvelope &envelope) {
        return FakeService::decodedReply(envelope, "{\"data\":\"a| |b\"}");
    };
    QStringList draw;
    QVERIFY(client.newestDraw(draw));
    QCOMPARE(service.posts.last().url, QString("http://data.test/d.php"));
    QCOMPARE(service.envelopes.last().appid, QString("2213"));
    // The issue read goes to the "newphase" address, not through a call.
    service.readBody = "20240501123";
    QCOMPARE(client.readNewestIssue(), QString("20240501123"));
    QCOMPARE(service.reads, QStringList({"http://data.test/issue.txt"}));
}

void TstServiceClient::initializeWithBrokenConfig()
{
    FakeService service;
    TestClock clock {callTime, callUptime};
    // A configuration file that cannot be read must fail `initialize` before anything is posted.
    ServiceClient client(service, ProtocolConfig::fromFile("/nonexistent/protocol.ini"), clock);
    QVERIFY(!client.initialize("http://127.0.0.1:19300/appinit.php", 2213));
    QVERIFY(service.posts.isEmpty());
    QVERIFY(client.lastError().startsWith("初始化连接服务器失败！：协议配置文件"));
    // The error names the configuration file without echoing the text held in the cipher constant.
    QVERIFY(!client.lastError().contains("27ab1903"));
}

namespace {

// A client that has connected to a service whose "init" names http://data.test/.
struct ConnectedClient
{
    // Connects once, then clears the fake's logs so each test sees only its own traffic.
    ConnectedClient()
        : client(service, shippedConfig(), clock)
    {
        service.answer = [](const RequestEnvelope &envelope) {
            return FakeService::decodedReply(
                envelope, "{\"drawurl\":\"http://data.test/\",\"newphase\":\"http://data.test/n\"}");
        };
        QVERIFY(client.initialize("http://boot.test/", 2213));
        service.posts.clear();
        service.envelopes.clear();
    }

    FakeService service;
    TestClock clock {callTime, callUptime};
    // Declared after `service` and `clock`, so both exist when the initializer list hands them to
    // the client.
    ServiceClient client;
};

} // namespace

// An address or a version longer than any real one is taken as missing.
void TstServiceClient::startupFieldsBounded()
{
    const QString longest
        = QStringLiteral("http://data.test/") + QString(StartupConfig::addressLimit - 17, u'a');
    JsonObject document;
    QVERIFY(document.parse(orderedObjectText({{"drawurl", longest}, {"newphase", longest + u'a'},
        {"advert1", QString(100000, u'x')}, {"version", QString(StartupConfig::versionLimit + 1, u'9')},
        {"proupurl", "http://data.test/new"}})));
    StartupConfig startup;
    ServiceClient::readStartupFields(document, startup);
    QCOMPARE(startup.drawurl, longest);
    QCOMPARE(startup.newphase, QString());
    QCOMPARE(startup.advert1, QString());
    QCOMPARE(startup.version, QString());
    QCOMPARE(startup.proupurl, QString("http://data.test/new"));
}

// The data is split on "| |". An empty last piece is dropped, an empty first piece is kept, and
// empty data fails.
void TstServiceClient::newestDraw_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("ok");
    QTest::newRow("eight texts") << ""
                                 << "1| |2024050112| |2024-05-01 20:00:00| |03,01| |5| |6| |7| |8"
                                 << QStringList {"1", "2024050112", "2024-05-01 20:00:00", "03,01", "5", "6",
                                        "7", "8"}
                                 << true;
    QTest::newRow("trailing separator") << "tok"
                                        << "a| |b| |" << QStringList {"a", "b"} << true;
    QTest::newRow("leading separator") << ""
                                       << "| |a" << QStringList {"", "a"} << true;
    QTest::newRow("no data") << ""
                             << "" << QStringList() << false;
}

void TstServiceClient::newestDraw()
{
    QFETCH(QString, token);
    QFETCH(QString, data);
    ConnectedClient connected;
    connected.client.setAccessToken(token);
    connected.service.answer = [&](const RequestEnvelope &envelope) {
        return FakeService::decodedReply(envelope, orderedObjectText({{"data", data}}));
    };
    // On success the list is replaced, not appended to. The "no data" row also shows it emptied
    // even though the call fails.
    QStringList list {"old"};
    QTEST(connected.client.newestDraw(list), "ok");
    QTEST(list, "texts");
    QCOMPARE(connected.service.envelopes.last().funname, QString("newestdraw"));
    // The access token is the only parameter, sent only when it is not empty.
    QCOMPARE(connected.service.envelopes.last().param, token.isEmpty() ? QStringList() : QStringList {token});
}

// A refused call leaves both the caller's list and the last error as they were.
void TstServiceClient::newestDrawFailure()
{
    ConnectedClient connected;
    connected.client.setLastError("earlier");
    connected.service.callReply = replyText("4", "无权限", "").toUtf8();
    QStringList list {"kept"};
    QVERIFY(!connected.client.newestDraw(list));
    QCOMPARE(list, QStringList {"kept"});
    QCOMPARE(connected.client.lastError(), QString("earlier"));
}

void TstServiceClient::selectDraws()
{
    ConnectedClient connected;
    // The records stand as the last member of a JSON text that is itself the reply's "data" string.
    const QString inner = orderedObjectText({{"count", "2"},
        {"data",
            "1|+|20240501123|+|2024-05-01 20:00:00|+|01,02|+|7\r\n"
            "2|+|20240501122|+|2024-05-01 19:55:00|+|03,04|+|8"}});
    connected.service.callReply = replyText("0", "", inner).toUtf8();
    TextTable table;
    QVERIFY(connected.client.selectDraws(50, table));
    QCOMPARE(connected.service.envelopes.last().funname, QString("select_draw"));
    QCOMPARE(connected.service.envelopes.last().param, QStringList({"", "50"}));
    // Records are split on CR LF, and pieces within a record on "|+|".
    QCOMPARE(table.rows, 2);
    QCOMPARE(table.columns, 5);
    // Cells are numbered from 1 by row, then column.
    QCOMPARE(table.cell(1, 2), QString("20240501123"));
    QCOMPARE(table.cell(2, 5), QString("8"));

    // No records: still a success, the table as it was.
    connected.service.callReply = replyText("0", "", "").toUtf8();
    QVERIFY(connected.client.selectDraws(50, table));
    QCOMPARE(table.rows, 2);
}

void TstServiceClient::selectDrawsFailure()
{
    ConnectedClient connected;
    connected.service.callReply = replyText("6", "查询过于频繁", "").toUtf8();
    TextTable table;
    QVERIFY(!connected.client.selectDraws(50, table));
    // A refusal sets the last error to the fixed prefix, the service's message and its code.
    QCOMPARE(connected.client.lastError(), QString("获取最新开奖数据失败!查询过于频繁 错误代码：6"));
    connected.service.callReply = QByteArray();
    QVERIFY(!connected.client.selectDraws(50, table));
    QCOMPARE(connected.client.lastError(), QString("获取最新开奖数据失败!服务器访问失败! 错误代码：9999"));
    // The table was never filled, so the failed calls leave it at zero rows.
    QCOMPARE(table.rows, 0);
}

void TstServiceClient::cutRecordText_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("records");
    // The records run from the inner "data" marker to the closing quote, brace and quote. Doubly
    // escaped CR LF turns into real line ends, and blanks around the colon are allowed.
    QTest::newRow("both markers") << QString(
        "{\"errcode\":\"0\",\"msg\":\"\",\"data\":\"{\\\"count\\\":\\\"2\\\",\\\"data\\\":\\\"a|+|"
        "b\\\\r\\\\nc|+|d\\\\r\\\\n\\\"}\"}")
                                  << QString("a|+|b\r\nc|+|d\r\n");
    QTest::newRow("one record") << QString("{\"data\":\"{\\\"data\\\":\\\"r1\\\"}\"}") << QString("r1");
    QTest::newRow("blanks around the colon") << QString(
        "{\"errcode\": \"0\", \"data\": \"{\\\"count\\\": 2, \\\"data\\\" :\t\\\"a|+|"
        "b\\\\r\\\\nc\\\"}\"}") << QString("a|+|b\r\nc");
    // The search stops at the first marker, even inside "olddata". Everything up to the closing
    // marker comes back, escaped quotes included.
    QTest::newRow("first data marker wins")
        << QString("{\"data\":\"{\\\"olddata\\\":\\\"p\\\",\\\"data\\\":\\\"r\\\"}\"}")
        << QString("p\\\",\\\"data\\\":\\\"r");
    QTest::newRow("no closing marker")
        << QString("{\"errcode\":\"0\",\"data\":\"{\\\"data\\\":\\\"a|+|b") << QString("");
    // With no opening marker the text is still cut, from index 7 to one character before the
    // closing marker, giving "789ABCDE".
    QTest::newRow("no opening marker") << QString("0123456789ABCDEF\"}\"") << QString("789ABCDE");
    // A closing marker that comes before the opening one yields nothing.
    QTest::newRow("markers reversed") << QString("\"}\" then data\\\":\\\"x") << QString("");
    QTest::newRow("no markers") << QString("plain text") << QString("");
}

void TstServiceClient::cutRecordText()
{
    QFETCH(QString, reply);
    QTEST(marovane::cutRecordText(reply), "records");
}

// Rows are the non-empty lines. The pieces fill the cells row by row; in "surplus dropped", 3 + 4
// pieces over two lines give 2 × 3 and the seventh is lost. Failure leaves the table untouched.
void TstServiceClient::splitRecords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("cells");
    const QStringList untouched {"u"};
    QTest::newRow("2 x 2") << "a|+|b\r\nc|+|d" << true << 2 << 2 << QStringList {"a", "b", "c", "d"};
    QTest::newRow("unequal lines") << "1|+|2|+|3\r\n4" << true << 2 << 2 << QStringList {"1", "2", "3", "4"};
    QTest::newRow("surplus dropped") << "1|+|2|+|3\r\n4|+|5|+|6|+|7" << true << 2 << 3
                                     << QStringList {"1", "2", "3", "4", "5", "6"};
    QTest::newRow("trailing CR LF") << "a|+|b\r\n" << true << 1 << 2 << QStringList {"a", "b"};
    QTest::newRow("empty pieces stay")
        << "|+||+|c\r\nd|+||+|" << true << 2 << 2 << QStringList {"", "", "c", "d"};
    QTest::newRow("empty") << "" << false << 1 << 1 << untouched;
    QTest::newRow("no pieces") << "\r\n\r\n" << false << 1 << 1 << untouched;
}

void TstServiceClient::splitRecords()
{
    QFETCH(QString, text);
    TextTable table {1, 1, {"u"}};
    QTEST(marovane::splitRecords(text, table), "ok");
    QTEST(table.rows, "rows");
    QTEST(table.columns, "columns");
    QTEST(table.cells, "cells");
}

// Before "init" there is no issue address. The read then fails without touching the transport and
// sets the last error.
void TstServiceClient::readNewestIssue()
{
    FakeService service;
    TestClock clock {callTime, callUptime};
    ServiceClient client(service, shippedConfig(), clock);
    // Before "init" there is no address to read.
    QCOMPARE(client.readNewestIssue(), QString());
    QCOMPARE(client.lastError(), QString("最新期号获取失败!"));
    QVERIFY(service.reads.isEmpty());

    ConnectedClient connected;
    connected.client.setLastError(QString());
    connected.service.readBody = QByteArray();
    // An empty body counts as a failed read.
    QCOMPARE(connected.client.readNewestIssue(), QString());
    QCOMPARE(connected.client.lastError(), QString("最新期号获取失败!"));
    connected.client.setLastError(QString());
    connected.service.readBody = "20240501124";
    QCOMPARE(connected.client.readNewestIssue(), QString("20240501124"));
    // A successful read sets no error.
    QCOMPARE(connected.client.lastError(), QString());
}

QTEST_GUILESS_MAIN(TstServiceClient)
#include "tst_service_client.moc"
