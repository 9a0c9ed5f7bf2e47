/*
 * Checks the shared text, number, encoding, date and address helpers against fixed tables. Most
 * checks use QtTest's data-driven form: a slot ending in _data adds named columns and rows, and
 * the slot of the same name QFETCHes each row and compares one helper call against the expected
 * value. The GBK and formatted-date checks instead compare fixed values directly, and the date
 * test also feeds each parsed result back through the formatter.
 */
#include "common/Gbk.h"
#include "common/HttpDate.h"
#include "common/TextUtil.h"
#include "common/WebAddress.h"

#include <QTest>

using namespace marovane;

// QtTest calls each private slot once per row of its _data companion, so adding a case only needs
// a new newRow line with a value for every column.
class TestCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "120" << 120;
        QTest::newRow("blanks and sign") << "  -42abc" << -42;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("no digit") << "x12" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("sign only") << "-" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        // Overflow wraps modulo 2^32 rather than saturating: 99999999999 − 23 × 4294967296 =
        // 1215752191, and 3000000000 − 4294967296 = −1294967296.
        QTest::newRow("wraps") << "99999999999" << 1215752191;
        QTest::newRow("unsigned 32-bit") << "3000000000" << -1294967296;
        // −4294967297 + 2 × 4294967296 = 4294967295, whose 32-bit pattern reads as −1.
        QTest::newRow("wraps negative") << "-4294967297" << -1;
        // Written as −2147483647 − 1 because the literal 2147483648 does not fit in an int before
        // negation.
        QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    }
    void wholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(marovane::wholeNumber(text), value);
    }

    void realTextAndRounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("text");
        QTest::newRow("5/7") << 500.0 / 7 << 2 << "71.43";
        QTest::newRow("2/3") << 200.0 / 3 << 2 << "66.67";
        // Trailing zeros are dropped, so 50.00 prints as "50" and 0 as "0".
        QTest::newRow("half") << 50.0 << 2 << "50";
        QTest::newRow("zero") << 0.0 << 2 << "0";
        QTest::newRow("half up") << 0.125 << 2 << "0.13";
        // The double nearest 1.005 lies just below it, so naive scaling by 100 gives 100.4999…;
        // the helper must still yield 1.01.
        QTest::newRow("binary half") << 1.005 << 2 << "1.01";
        // Halves round away from zero on both signs, and 2.5 with zero places gives 3, so this is
        // not round-half-to-even.
        QTest::newRow("negative") << -2.345 << 2 << "-2.35";
        QTest::newRow("whole") << 2.5 << 0 << "3";
    }
    void realTextAndRounding()
    {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(QString, text);
        QCOMPARE(realText(roundTo(value, places)), text);
    }

    void realTextDigits()
    {
        // Plain decimal text keeps thirteen significant digits here, while 1e15 switches to
        // exponent form.
        QCOMPARE(realText(1.0 / 3), QStringLiteral("0.3333333333333"));
        QCOMPARE(realText(1e15), QStringLiteral("1e+15"));
        QCOMPARE(realText(100), QStringLiteral("100"));
    }

    void cutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("pieces");
        // An empty input yields no pieces at all, but a lone separator yields one empty piece:
        // only a final empty piece after a trailing separator is dropped.
        QTest::newRow("empty") << ""
                               << "| |" << QStringList();
        QTest::newRow("plain") << "a| |b| |c"
                               << "| |" << QStringList {"a", "b", "c"};
        QTest::newRow("trailing") << "a| |b| |"
                                  << "| |" << QStringList {"a", "b"};
        QTest::newRow("leading") << "| |a"
                                 << "| |" << QStringList {"", "a"};
        QTest::newRow("adjacent") << "a,,b"
                                  << "," << QStringList {"a", "", "b"};
        QTest::newRow("only separator") << ","
                                        << "," << QStringList {""};
        QTest::newRow("none") << "abc"
                              << "," << QStringList {"abc"};
        QTest::newRow("chinese") << "前5|+|独胆"
                                 << "|+|" << QStringList {"前5", "独胆"};
    }
    void cutText()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, pieces);
        QCOMPARE(marovane::cutText(text, separator), pieces);
    }

    void gbkBytes()
    {
        // The expected bytes are fixed hex, so the pair checks the encoding in both directions
        // without depending on the source file's own encoding.
        QCOMPARE(toGbk(QStringLiteral("前5独胆")).toHex(), QByteArray("c7b035b6c0b5a8"));
        QCOMPARE(fromGbk(QByteArray::fromHex("c7b035b6c0b5a8")), QStringLiteral("前5独胆"));
    }

    // Addresses from the service: what a browser would escape is escaped, only http and https pass.
    // The Date header: the three forms HTTP accepts, all UTC; anything else is no date.
    void httpDate_data()
    {
        QTest::addColumn<QByteArray>("text");
        // −1 can mark a refusal because every accepted date is at or after 1970 and so
        // non-negative.
        QTest::addColumn<qint64>("seconds"); // -1: not a date
        const qint64 example = 784111777; // 1994-11-06 08:49:37 UTC
        QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << example;
        QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << example;
        QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << example;
        QTest::newRow("blanks around") << QByteArray("  Sun, 06 Nov 1994 08:49:37 GMT ") << example;
        QTest::newRow("year 2026") << QByteArray("Sun, 13 Dec 2026 11:09:00 GMT") << qint64(1797160140);
        QTest::newRow("not GMT") << QByteArray("Sun, 06 Nov 1994 08:49:37 CET") << qint64(-1);
        // A well-formed date that names a nonexistent day or hour is refused rather than rolled
        // into the next day.
        QTest::newRow("no such day") << QByteArray("Sun, 31 Nov 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:49:37 GMT") << qint64(-1);
        QTest::newRow("no such month") << QByteArray("Sun, 06 Nox 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("before 1970") << QByteArray("Thu, 01 Jan 1925 00:00:00 GMT") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        QTest::newRow("unix seconds") << QByteArray("784111777") << qint64(-1);
    }
    void httpDate()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, seconds);
        const std::optional<qint64> parsed = marovane::parseHttpDate(text);
        QCOMPARE(parsed.value_or(-1), seconds);
        // Only accepted dates are round-tripped: formatting the seconds and parsing them again
        // must return the same value.
        if (parsed)
            QCOMPARE(marovane::parseHttpDate(marovane::formatHttpDate(*parsed)), parsed);
    }
    void httpDateWritten()
    {
        QCOMPARE(marovane::formatHttpDate(784111777), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
        QCOMPARE(marovane::formatHttpDate(0), QByteArray("Thu, 01 Jan 1970 00:00:00 GMT"));
    }

    void parseWebAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::newRow("plain") << "http://127.0.0.1:19200/page?a=1"
                               << "http://127.0.0.1:19200/page?a=1";
        // The scheme and host come back in lower case, while the path and query keep their case.
        QTest::newRow("https, upper case") << "HTTPS://Example.invalid/"
                                           << "https://example.invalid/";
        QTest::newRow("blank") << "http://127.0.0.1/ad page"
                               << "http://127.0.0.1/ad%20page";
        // Characters such as |, { and } are percent-encoded on output, as FullyEncoded text shows.
        QTest::newRow("bar and braces") << "http://127.0.0.1/a|b?x={1}"
                                        << "http://127.0.0.1/a%7Cb?x=%7B1%7D";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a"
                             << "";
        QTest::newRow("no scheme") << "127.0.0.1/page"
                                   << "";
        QTest::newRow("bad port") << "http://127.0.0.1:port/"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parseWebAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const QUrl url = marovane::parseWebAddress(text);
        QCOMPARE(url.toString(QUrl::FullyEncoded), address);
        // A refused address must be an empty QUrl, not just one whose text is empty, so callers
        // can test isEmpty().
        QCOMPARE(url.isEmpty(), address.isEmpty());
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, and the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
