/*
 * Unit tests for the service protocol helpers. They cover the ProtocolCipher primitives (hex,
 * radix parsing, RC4, time stamps, URL escaping), the request, call-key and data enciphering built
 * on them, the RequestEnvelope text form, the JSON wrappers ServiceReply, JsonObject and
 * JsonArray, and how ProtocolConfig finds and checks its INI file. Data-driven slots take their
 * rows from the matching _data function through QFETCH and QTEST. One cipher with fixed key and
 * factor is shared by the slots, so replyKey results can be checked against plain multiplication.
 */
#include "TestFiles.h"
#include "service/JsonArray.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"
#include "service/ServiceReply.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace marovane;

class TstProtocol : public QObject
{
    Q_OBJECT

private:
    // Same key and factor the shipped protocol.ini is checked to hold in shippedConfig.
    const ProtocolCipher cipher {"27ab1903k64qz5r88mt2213", 7919};

private slots:
    void hexCodec_data();
    void hexCodec();
    void parseRadix_data();
    void parseRadix();
    void rc4Vectors_data();
    void rc4Vectors();
    void timeStampAndRand();
    void urlEscapeRoundTrip();
    void requestBothWays();
    void findCallKey();
    void callKeyAndDataBothWays();
    void undecodableData();
    void envelopeText();

    void memberText_data();
    void memberText();
    void buildAndReparse();
    void brokenText();

    void shippedConfig();
    void configSearchAndOverrides();
    void brokenConfig_data();
    void brokenConfig();
};

void TstProtocol::hexCodec_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "000AFF" << QByteArray("\x00\x0a\xff", 3) << true;
    QTest::newRow("lower") << "000aff" << QByteArray("\x00\x0a\xff", 3) << true;
    // With an odd length, the last digit is decoded alone as a low nibble: "ABC" gives 0xAB then
    // 0x0C.
    QTest::newRow("odd length") << "ABC" << QByteArray("\xab\x0c", 2) << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    // A pair that is not hex decodes to zero while later pairs still decode: "0G12" gives 0x00,
    // 0x12 and clears ok.
    QTest::newRow("not hex") << "0G12" << QByteArray("\x00\x12", 2) << false;
    QTest::newRow("odd length, last not hex") << "ABG" << QByteArray("\xab\x00", 2) << false;
    // A character outside Latin-1 spoils its pair the same way: the first character plus "1" gives
    // 0x00, and "ff" gives 0xFF.
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("\xe4\xb8\x80"
                                                         "1ff")
                                    << QByteArray("\x00\xff", 2) << false;
}

void TstProtocol::hexCodec()
{
    QFETCH(QString, hex);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // ok starts at the opposite of the expected result, so the check proves hexToBytes writes it
    // in both cases.
    bool ok = !valid;
    QCOMPARE(ProtocolCipher::hexToBytes(hex, &ok), bytes);
    QCOMPARE(ok, valid);
    // The round trip is checked only for even lengths, because bytesToHex writes two upper-case
    // digits per byte, and "ABC" would come back as "AB0C".
    if (valid && hex.size() % 2 == 0)
        QCOMPARE(ProtocolCipher::bytesToHex(bytes), hex.toUpper());
}

void TstProtocol::parseRadix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("radix");
    QTest::addColumn<qint64>("value");
    QTest::newRow("ff") << "ff" << 16 << qint64(255);
    QTest::newRow("Fe") << "Fe" << 16 << qint64(254);
    QTest::newRow("one digit") << "7" << 16 << qint64(7);
    QTest::newRow("decimal") << "2213" << 10 << qint64(2213);
    // Every failure returns -1: a digit outside the radix, a sign, empty text, or a value too big
    // for 64 bits (18 hex digits is 72 bits).
    QTest::newRow("digit beyond radix") << "a" << 10 << qint64(-1);
    QTest::newRow("sign") << "-1" << 16 << qint64(-1);
    QTest::newRow("empty") << "" << 16 << qint64(-1);
    QTest::newRow("overflow") << "ffffffffffffffffff" << 16 << qint64(-1);
}

void TstProtocol::parseRadix()
{
    QFETCH(QString, text);
    QFETCH(int, radix);
    QTEST(ProtocolCipher::parseRadix(text, radix), "value");
}

void TstProtocol::rc4Vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("cipherHex");
    QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext") << "BBF316E8D940AF0AD3";
    QTest::newRow("Wiki") << QByteArray("Wiki") << QByteArray("pedia") << "1021BF0420";
    QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                            << "45A01F645FC35B383552544B9BF5";
}

void TstProtocol::rc4Vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QString, cipherHex);
    const QByteArray enciphered = ProtocolCipher::rc4(key, plain);
    QCOMPARE(ProtocolCipher::bytesToHex(enciphered), cipherHex);
    // Running rc4 again with the same key restores the plaintext.
    QCOMPARE(ProtocolCipher::rc4(key, enciphered), plain);
}

void TstProtocol::timeStampAndRand()
{
    // The wall-clock time is read as UTC+8: 08:00 on 1 January 1970 gives 0, and 20:00 on 1 May
    // 2024 gives 1714564800, which is 12:00 UTC.
    QCOMPARE(ProtocolCipher::unixSecondsText(QDateTime(QDate(1970, 1, 2), QTime(8, 0))), QString("86400"));
    QCOMPARE(ProtocolCipher::unixSecondsText(QDateTime(QDate(1970, 1, 1), QTime(8, 0))), QString("0"));
    // The time stamp reads the wall-clock time whatever zone the date-time carries.
    QCOMPARE(
        ProtocolCipher::unixSeconds(QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC)), qint64(1714564800));

    // The expected values show a large positive sum keeps its low digits (1005678 gives 5678) and
    // a small one is unchanged. Zero or a negative sum is offset by the second argument (-3 with
    // 45 gives 42, 0 with 7 gives 7).
    QCOMPARE(ProtocolCipher::randFromSum(1005678, 1700000000), 5678);
    QCOMPARE(ProtocolCipher::randFromSum(42, 1700000000), 42);
    QCOMPARE(ProtocolCipher::randFromSum(-3, 45), 42);
    QCOMPARE(ProtocolCipher::randFromSum(0, 7), 7);
    // The reply key is the number times the factor: 42 × 7919 = 332598, and 0 stays "0".
    QCOMPARE(cipher.replyKey(42), QString("332598"));
    QCOMPARE(cipher.replyKey(0), QString("0"));
}

void TstProtocol::urlEscapeRoundTrip()
{
    // The text mixes non-ASCII characters, a space and every character with a meaning in URLs, so
    // none may pass through unescaped.
    const QString text = QStringLiteral("{\"a\":\"前5 独胆%/?#+&=\"}");
    const QString escaped = ProtocolCipher::urlEscape(text);
    for (const QChar c : escaped)
        QVERIFY2(c.isLetterOrNumber() || QStringLiteral("%-._~").contains(c), qPrintable(escaped));
    QVERIFY(escaped.contains(QStringLiteral("%E5%89%8D"))); // 前 as UTF-8
    // "+" must be escaped, because the decoding side reads a bare "+" as a space, as the
    // form-escaped case in requestBothWays relies on.
    QVERIFY(escaped.contains(QStringLiteral("%2B")));
    QCOMPARE(ProtocolCipher::urlUnescape(escaped), text);
}

void TstProtocol::requestBothWays()
{
    const RequestEnvelope envelope {42, "newestdraw", "2213", {"token", "前5"}};
    const QString escaped = ProtocolCipher::urlEscape(envelope.toText());
    const QByteArray callKey = "k3y0fthecall";
    const QString body = cipher.encipherRequest(escaped, callKey);
    // The body holds four upper-case hex characters for each escaped character.
    QCOMPARE(body.size(), escaped.size() * 4);
    QVERIFY(body == body.toUpper());

    const auto opened = cipher.decipherRequest(body, callKey);
    QVERIFY(opened);
    const auto back = RequestEnvelope::fromText(*opened);
    QVERIFY(back);
    QCOMPARE(back->rand, 42);
    QCOMPARE(back->funname, QString("newestdraw"));
    QCOMPARE(back->appid, QString("2213"));
    QCOMPARE(back->param, QStringList({"token", "前5"}));

    // Deciphering reports failure for a wrong call key, a changed last character, or a different
    // protocol key, so both keys take part.
    QVERIFY(!cipher.decipherRequest(body, "another key"));
    QVERIFY(!cipher.decipherRequest(body.left(body.size() - 1) + u'x', callKey));
    QVERIFY(!ProtocolCipher("other protocol key", 7919).decipherRequest(body, callKey));

    // Escaping as HTML forms do ("+" for a space) is understood too.
    const QString formEscaped = QStringLiteral("%7B%22rand%22:+42,+%22funname%22:+%22init%22,+%22appid%22:"
                                               "+%222213%22,+%22param%22:+[]%7D");
    const auto formOpened = cipher.decipherRequest(cipher.encipherRequest(formEscaped, callKey), callKey);
    QVERIFY(formOpened);
    QCOMPARE(RequestEnvelope::fromText(*formOpened)->funname, QString("init"));
}

void TstProtocol::findCallKey()
{
    const QByteArray right = ProtocolCipher::makeCallKey();
    // A new call key is 16 bytes.
    QCOMPARE(right.size(), 16);
    const QList<QByteArray> keys {ProtocolCipher::makeCallKey(), ProtocolCipher::makeCallKey(), right};
    const QString body = cipher.encipherRequest(
        ProtocolCipher::urlEscape(RequestEnvelope {7, "init", "2213", {}}.toText()), right);
    // findCallKey gives the index of the key that opens the body, or -1 if none does or the body
    // is empty; the fixture service uses this index with takeAt.
    QCOMPARE(cipher.findCallKey(body, keys), qsizetype(2));
    QCOMPARE(cipher.findCallKey(body, keys.first(2)), qsizetype(-1));
    QCOMPARE(cipher.findCallKey(QString(), keys), qsizetype(-1));
}

void TstProtocol::callKeyAndDataBothWays()
{
    const QByteArray callKey = "abc123xyz";
    QCOMPARE(cipher.decipherCallKey(cipher.encipherCallKey(callKey)), std::optional<QByteArray>(callKey));
    // The key ends at the first zero byte, like any deciphered text.
    QCOMPARE(cipher.decipherCallKey(cipher.encipherCallKey(QByteArray("ab\0cd", 5))),
        std::optional<QByteArray>("ab"));
    // Empty text and text that is not hex both fail to yield a key.
    QVERIFY(!cipher.decipherCallKey(QString()));
    QVERIFY(!cipher.decipherCallKey("zz"));

    const QString document = QStringLiteral("{\"drawurl\":\"http://127.0.0.1/\",\"msg\":\"成功\"}");
    const QString data = cipher.encipherData(document, 1234);
    QCOMPARE(cipher.decipherData(data, 1234), std::optional<QString>(document));
    // The rand selects the data key, so data made with 1234 cannot be opened as 1235.
    QVERIFY(cipher.decipherData(data, 1235) != std::optional<QString>(document));
}

void TstProtocol::undecodableData()
{
    QVERIFY(!cipher.decipherData("not hex", 1));
    // Outer layer is hex but does not hold hex.
    QVERIFY(!cipher.decipherData(
        ProtocolCipher::bytesToHex(ProtocolCipher::rc4("27ab1903k64qz5r88mt2213", "zz")), 1));
}

void TstProtocol::envelopeText()
{
    const RequestEnvelope envelope {42, "init", "2213", {}};
    // rand is written as a string, and the members appear in the order rand, funname, appid,
    // param.
    QCOMPARE(
        envelope.toText(), QString("{\"rand\":\"42\",\"funname\":\"init\",\"appid\":\"2213\",\"param\":[]}"));
    const RequestEnvelope quoted {1, "f", "2", {"a\"b"}};
    QCOMPARE(quoted.toText(),
        QString("{\"rand\":\"1\",\"funname\":\"f\",\"appid\":\"2\",\"param\":[\"a\\\"b\"]}"));
    QCOMPARE(replyText("0", "成功", "AB"), QString("{\"errcode\":\"0\",\"msg\":\"成功\",\"data\":\"AB\"}"));

    // fromText rejects a non-object, a rand that is not a number, and a missing funname. Numeric
    // rand and appid are accepted, appid is turned into text, and a missing param gives an empty
    // list.
    QVERIFY(!RequestEnvelope::fromText("[]"));
    QVERIFY(!RequestEnvelope::fromText("{\"rand\":\"x\",\"funname\":\"init\"}"));
    QVERIFY(!RequestEnvelope::fromText("{\"rand\":\"1\"}"));
    const auto numeric = RequestEnvelope::fromText("{\"rand\":5,\"funname\":\"init\",\"appid\":2213}");
    QVERIFY(numeric);
    QCOMPARE(numeric->rand, 5);
    QCOMPARE(numeric->appid, QString("2213"));
    QVERIFY(numeric->param.isEmpty());
}

void TstProtocol::memberText_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    // Numbers report the narrowest JSON type that holds them: 8589934592 is 2^33, too big for
    // Int32, so it is Int64.
    QTest::newRow("number 0") << "{\"errcode\":0}"
                              << "0" << int(JsonType::Int32);
    QTest::newRow("string 0") << "{\"errcode\":\"0\"}"
                              << "0" << int(JsonType::String);
    QTest::newRow("negative") << "{\"errcode\":-12}"
                              << "-12" << int(JsonType::Int32);
    QTest::newRow("64-bit") << "{\"errcode\":8589934592}"
                            << "8589934592" << int(JsonType::Int64);
    QTest::newRow("double") << "{\"errcode\":1.5}"
                            << "1.5" << int(JsonType::Double);
    QTest::newRow("true") << "{\"errcode\":true}"
                          << "true" << int(JsonType::Boolean);
    // false, null and an absent member all give empty text, and only the type tells them apart.
    QTest::newRow("false") << "{\"errcode\":false}"
                           << "" << int(JsonType::Boolean);
    QTest::newRow("null") << "{\"errcode\":null}"
                          << "" << int(JsonType::Null);
    QTest::newRow("absent") << "{}"
                            << "" << int(JsonType::None);
    // An object member comes back as compact JSON text with the spaces removed.
    QTest::newRow("object") << "{\"errcode\":{\"a\": [1, \"x\"]}}"
                            << "{\"a\":[1,\"x\"]}" << int(JsonType::Object);
    QTest::newRow("escapes") << "{\"errcode\":\"\\u524d\\n\"}"
                             << "前\n"
                             << int(JsonType::String);
    // An array document parses, but it has no members to read.
    QTest::newRow("array document") << "[1]"
                                    << "" << int(JsonType::None);
}

void TstProtocol::memberText()
{
    QFETCH(QString, document);
    ServiceReply reply;
    QVERIFY(reply.parse(document));
    // type starts at String, so the rows that expect other types prove memberText overwrites it,
    // including with None.
    JsonType type = JsonType::String;
    QTEST(reply.memberText("errcode", &type), "text");
    QTEST(int(type), "type");
    // errorCode gives the same text as reading the errcode member directly.
    QTEST(reply.errorCode(), "text");
}

void TstProtocol::buildAndReparse()
{
    JsonObject object;
    QVERIFY(!object.setMember("a", "1")); // no document yet
    QVERIFY(object.create());
    QVERIFY(object.setMember("a", "1"));
    QVERIFY(object.setMember("b", "2"));
    QCOMPARE(object.toText(), QString("{\"a\":\"1\",\"b\":\"2\"}"));

    JsonArray params;
    QVERIFY(params.create());
    // An array with no items is stored as [].
    QCOMPARE(object.setMemberValue("empty", params), true);
    QVERIFY(params.addItem("x"));
    QVERIFY(object.setMemberValue("param", params));
    QVERIFY(params.addItem("y")); // the object holds a copy
    QCOMPARE(object.toText(), QString("{\"a\":\"1\",\"b\":\"2\",\"empty\":[],\"param\":[\"x\"]}"));
    QCOMPARE(params.toText(), QString("[\"x\",\"y\"]"));

    ServiceReply reply;
    QVERIFY(reply.parse("{\"errcode\":\"1\",\"msg\":\"拒绝\"}"));
    QCOMPARE(reply.message(), QString("拒绝"));
    // Parsing replaces the earlier document, so the msg and errcode of the first reply are gone.
    QVERIFY(reply.parse("{\"data\":\"x\"}"));
    QCOMPARE(reply.message(), QString());
    QCOMPARE(reply.errorCode(), QString());
    QCOMPARE(reply.memberText("data"), QString("x"));

    reply.setError("9999", "服务器访问失败!");
    // setError sets errcode and msg and resets data to empty, even though the parsed reply held
    // "x".
    QCOMPARE(reply.toText(), QString("{\"data\":\"\",\"errcode\":\"9999\",\"msg\":\"服务器访问失败!\"}"));
}

void TstProtocol::brokenText()
{
    ServiceReply reply;
    QVERIFY(reply.parse("{\"errcode\":\"0\"}"));
    // A failed parse leaves the reply empty rather than keeping the earlier document, and every
    // read then gives empty text with type None.
    QVERIFY(!reply.parse("{\"errcode\":"));
    QVERIFY(reply.isEmpty());
    QCOMPARE(reply.toText(), QString());
    JsonType type = JsonType::String;
    QCOMPARE(reply.memberText("errcode", &type), QString());
    QCOMPARE(type, JsonType::None);
    QVERIFY(!reply.parse(QString()));
    QVERIFY(!reply.parse("\"just a string\""));
    // Setting a member fails when no document is held.
    QVERIFY(!reply.setMember("a", "b"));
}

void TstProtocol::shippedConfig()
{
    // The file the programs ship with.
    const ProtocolConfig config = ProtocolConfig::fromFile(test::shippedProtocolConfig());
    QVERIFY2(config.isValid(), qPrintable(config.errorText()));
    QCOMPARE(config.protocolKey(), QByteArray("27ab1903k64qz5r88mt2213"));
    QCOMPARE(config.replyKeyFactor(), qint64(7919));
    QCOMPARE(config.bootstrapHost(), QString("127.0.0.1"));
    QCOMPARE(config.bootstrapUrl(), QString("http://127.0.0.1:19300/appinit.php"));
    QCOMPARE(ProtocolConfig::fallbackUrl(), QString("http://127.0.0.1:19200/"));
    // 2 × 7919 = 15838, so cipher() is built from the factor in the file.
    QCOMPARE(config.cipher().replyKey(2), QString("15838"));

    // A program with no file beside it and none under ../share/marovane has none: no other place
    // (such as the folder it was built in) is looked at.
    QTemporaryDir empty;
    const QString bin = empty.filePath("bin");
    QCOMPARE(ProtocolConfig::searchPaths(bin),
        QStringList({empty.filePath("bin/protocol.ini"), empty.filePath("share/marovane/protocol.ini")}));
    const ProtocolConfig none = ProtocolConfig::load(bin);
    QVERIFY(!none.isValid());
    QVERIFY(none.filePath().isEmpty());
}

void TstProtocol::configSearchAndOverrides()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("bin"));
    QVERIFY(QDir(root.path()).mkpath("share/marovane"));
    QVERIFY(test::writeBytes(root.filePath("share/marovane/protocol.ini"),
        "[Protocol]\nprotocolKey=shared\nreplyKeyFactor=3\nbootstrapHost=share.example\n"
        "[Update]\npublisherKey=abc\n"));
    // Only the share file exists here, so it is used, and entries outside the Protocol section can
    // be read as "Section/key".
    ProtocolConfig config = ProtocolConfig::load(root.filePath("bin"));
    QCOMPARE(config.filePath(), root.filePath("share/marovane/protocol.ini"));
    QCOMPARE(config.protocolKey(), QByteArray("shared"));
    QCOMPARE(config.value("Update/publisherKey"), QString("abc"));

    QVERIFY(test::writeBytes(root.filePath("bin/protocol.ini"),
        "[Protocol]\nprotocolKey=beside\nreplyKeyFactor=5\nbootstrapHost=beside.example\n"));
    // The file beside the program is preferred to the share file. The override map replaces file
    // entries: the factor becomes 11 instead of 5, and the bootstrap URL is built from the
    // overriding host with port 19300 and /appinit.php.
    config = ProtocolConfig::load(
        root.filePath("bin"), {{"Protocol/bootstrapHost", "10.0.0.7"}, {"Protocol/replyKeyFactor", "11"}});
    QVERIFY2(config.isValid(), qPrintable(config.errorText()));
    QCOMPARE(config.protocolKey(), QByteArray("beside"));
    QCOMPARE(config.replyKeyFactor(), qint64(11));
    QCOMPARE(config.bootstrapUrl(), QString("http://10.0.0.7:19300/appinit.php"));
}

void TstProtocol::brokenConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("wrongEntry");
    // Each broken file must name both the faulty entry and the file in its error text. A zero
    // factor and a host that contains a path are both refused, and unreadable bytes are reported
    // as a missing protocolKey.
    QTest::newRow("missing key") << QByteArray("[Protocol]\nreplyKeyFactor=7919\nbootstrapHost=127.0.0.1\n")
                                 << "Protocol/protocolKey";
    QTest::newRow("factor not a number")
        << QByteArray("[Protocol]\nprotocolKey=k\nreplyKeyFactor=79x\nbootstrapHost=127.0.0.1\n")
        << "Protocol/replyKeyFactor";
    QTest::newRow("factor zero") << QByteArray(
        "[Protocol]\nprotocolKey=k\nreplyKeyFactor=0\nbootstrapHost=h\n")
                                 << "Protocol/replyKeyFactor";
    QTest::newRow("host with a path")
        << QByteArray("[Protocol]\nprotocolKey=k\nreplyKeyFactor=1\nbootstrapHost=h/x\n")
        << "Protocol/bootstrapHost";
    QTest::newRow("not INI") << QByteArray("\x00\x01\xff garbage") << "Protocol/protocolKey";
}

void TstProtocol::brokenConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, wrongEntry);
    QTemporaryDir dir;
    const QString path = dir.filePath("protocol.ini");
    QVERIFY(test::writeBytes(path, text));
    const ProtocolConfig config = ProtocolConfig::fromFile(path);
    QVERIFY(!config.isValid());
    QVERIFY2(config.errorText().contains(wrongEntry), qPrintable(config.errorText()));
    QVERIFY(config.errorText().contains("protocol.ini"));

    // A file that does not exist and a default-constructed config are both invalid.
    const ProtocolConfig missing = ProtocolConfig::fromFile(dir.filePath("none.ini"));
    QVERIFY(!missing.isValid());
    QVERIFY(!ProtocolConfig().isValid());
}

QTEST_GUILESS_MAIN(TstProtocol)
#include "tst_protocol.moc"
