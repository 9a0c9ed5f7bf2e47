#include "service/ProtocolCipher.h"
#include "service/RequestEnvelope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace marovane;

class TstProtocol : public QObject
{
    Q_OBJECT

private:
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
};

void TstProtocol::hexCodec_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "000AFF" << QByteArray("\x00\x0a\xff", 3) << true;
    QTest::newRow("lower") << "000aff" << QByteArray("\x00\x0a\xff", 3) << true;
    QTest::newRow("odd length") << "ABC" << QByteArray("\xab\x0c", 2) << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    QTest::newRow("not hex") << "0G12" << QByteArray("\x00\x12", 2) << false;
}

void TstProtocol::hexCodec()
{
    QFETCH(QString, hex);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    bool ok = !valid;
    QCOMPARE(ProtocolCipher::hexToBytes(hex, &ok), bytes);
    QCOMPARE(ok, valid);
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
    QCOMPARE(ProtocolCipher::rc4(key, enciphered), plain);
}

void TstProtocol::timeStampAndRand()
{
    QCOMPARE(ProtocolCipher::unixSecondsText(QDateTime(QDate(1970, 1, 2), QTime(8, 0))), QString("86400"));
    QCOMPARE(ProtocolCipher::unixSecondsText(QDateTime(QDate(1970, 1, 1), QTime(8, 0))), QString("0"));
    // The time stamp reads the wall-clock time whatever zone the date-time carries.
    QCOMPARE(
        ProtocolCipher::unixSeconds(QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC)), qint64(1714564800));

    QCOMPARE(ProtocolCipher::randFromSum(1005678, 1700000000), 5678);
    QCOMPARE(ProtocolCipher::randFromSum(42, 1700000000), 42);
    QCOMPARE(ProtocolCipher::randFromSum(-3, 45), 42);
    QCOMPARE(ProtocolCipher::randFromSum(0, 7), 7);
    QCOMPARE(cipher.replyKey(42), QString("332598"));
    QCOMPARE(cipher.replyKey(0), QString("0"));
}

void TstProtocol::urlEscapeRoundTrip()
{
    const QString text = QStringLiteral("{\"a\":\"前5 独胆%/?#+&=\"}");
    const QString escaped = ProtocolCipher::urlEscape(text);
    for (const QChar c : escaped)
        QVERIFY2(c.isLetterOrNumber() || QStringLiteral("%-._~").contains(c), qPrintable(escaped));
    QVERIFY(escaped.contains(QStringLiteral("%E5%89%8D"))); // 前 as UTF-8
    QVERIFY(escaped.contains(QStringLiteral("%2B")));
    QCOMPARE(ProtocolCipher::urlUnescape(escaped), text);
}

void TstProtocol::requestBothWays()
{
    const RequestEnvelope envelope {42, "newestdraw", "2213", {"token", "前5"}};
    const QString escaped = ProtocolCipher::urlEscape(envelope.toText());
    const QByteArray callKey = "k3y0fthecall";
    const QString body = cipher.encipherRequest(escaped, callKey);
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

    QVERIFY(!cipher.decipherRequest(body, "another key"));
    QVERIFY(!cipher.decipherRequest(body.left(body.size() - 1) + u'x', callKey));
    QVERIFY(!ProtocolCipher("other protocol key", 7919).decipherRequest(body, callKey));
}

void TstProtocol::findCallKey()
{
    const QByteArray right = ProtocolCipher::makeCallKey();
    QCOMPARE(right.size(), 16);
    const QList<QByteArray> keys {ProtocolCipher::makeCallKey(), ProtocolCipher::makeCallKey(), right};
    const QString body = cipher.encipherRequest(
        ProtocolCipher::urlEscape(RequestEnvelope {7, "init", "2213", {}}.toText()), right);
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
    QVERIFY(!cipher.decipherCallKey(QString()));
    QVERIFY(!cipher.decipherCallKey("zz"));

    const QString document = QStringLiteral("{\"drawurl\":\"http://127.0.0.1/\",\"msg\":\"成功\"}");
    const QString data = cipher.encipherData(document, 1234);
    QCOMPARE(cipher.decipherData(data, 1234), std::optional<QString>(document));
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
    QCOMPARE(
        envelope.toText(), QString("{\"rand\":\"42\",\"funname\":\"init\",\"appid\":\"2213\",\"param\":[]}"));
    const RequestEnvelope quoted {1, "f", "2", {"a\"b"}};
    QCOMPARE(quoted.toText(),
        QString("{\"rand\":\"1\",\"funname\":\"f\",\"appid\":\"2\",\"param\":[\"a\\\"b\"]}"));
    QCOMPARE(replyText("0", "成功", "AB"), QString("{\"errcode\":\"0\",\"msg\":\"成功\",\"data\":\"AB\"}"));

    QVERIFY(!RequestEnvelope::fromText("[]"));
    QVERIFY(!RequestEnvelope::fromText("{\"rand\":\"x\",\"funname\":\"init\"}"));
    QVERIFY(!RequestEnvelope::fromText("{\"rand\":\"1\"}"));
    const auto numeric = RequestEnvelope::fromText("{\"rand\":5,\"funname\":\"init\",\"appid\":2213}");
    QVERIFY(numeric);
    QCOMPARE(numeric->rand, 5);
    QCOMPARE(numeric->appid, QString("2213"));
    QVERIFY(numeric->param.isEmpty());
}

QTEST_GUILESS_MAIN(TstProtocol)
#include "tst_protocol.moc"
