/*
 * Qt Test cases for draw records: DrawPair::fillFromItems reads a flat item list into the latest
 * and the upcoming draw, DrawHistory::replaceFromTable rebuilds a history of a requested size from
 * a row-major TextTable, insertAtHead prepends, and DrawRecord renders captions, places and
 * history rows. The helper tableOf builds tables whose first five columns follow the layout the
 * history reads. Data-driven cases pin the accepted text forms: an issue of one to twenty ASCII
 * digits and numbers as ten comma-separated two-digit fields. Each listed other form leaves the
 * affected record at its default.
 */
#include "draws/DrawRecord.h"

#include <QTest>

using namespace marovane;

namespace {

const QString drawn = QStringLiteral("01,02,03,04,05,06,07,08,09,10");

// Row r: record id "r<r>", issue 1000 + r, the numbers above, seed r * 100, further columns "c<c>".
TextTable tableOf(int rows, int columns)
{
    TextTable table;
    table.rows = rows;
    table.columns = columns;
    // Cells are appended row by row, so cell (r, c) sits at index (r - 1) * columns + (c - 1), and
    // the table holds rows * columns cells.
    for (int r = 1; r <= rows; ++r) {
        const QStringList row {QStringLiteral("r%1").arg(r), QString::number(1000 + r), QStringLiteral("t"),
            drawn, QString::number(r * 100)};
        for (int c = 1; c <= columns; ++c)
            table.cells.append(c <= row.size() ? row.at(c - 1) : QStringLiteral("c%1").arg(c));
    }
    return table;
}

} // namespace

class TestDraws : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairFromItems()
    {
        DrawPair pair;
        // Three items are too few: the call returns false and the pair stays equal to a default
        // one.
        QVERIFY(!pair.fillFromItems({"1", "2", "3"}));
        QCOMPARE(pair, DrawPair());

        pair.upcoming.numbers = QStringLiteral("kept");
        // Eight items: five for the latest draw (id, issue, time, numbers, seed) and three for the
        // upcoming one, which carries no numbers or seed.
        const QStringList items {"id1", "120", "2026-01-01 10:00:00", "01,02,03,04,05,06,07,08,09,10", "x9",
            "id2", "121", "2026-01-01 10:05:00"};
        QVERIFY(pair.fillFromItems(items));
        QCOMPARE(pair.latest.issue, QStringLiteral("120"));
        QCOMPARE(pair.latest.seedValue, 0); // not a number
        QCOMPARE(pair.upcoming.recordId, QStringLiteral("id2"));
        QCOMPARE(pair.upcoming.drawTime, QStringLiteral("2026-01-01 10:05:00"));
        QCOMPARE(pair.upcoming.numbers, QStringLiteral("kept")); // left as it was
        QCOMPARE(pair.upcoming.seedValue, 0);
    }

    void historyFromTable_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("filled");
        // filled is the number of table rows up to the limit of 50, so sixty rows still fill only
        // fifty records.
        QTest::newRow("50 rows") << 50 << 5 << 50;
        QTest::newRow("30 rows") << 30 << 5 << 30;
        QTest::newRow("extra columns") << 3 << 7 << 3;
        QTest::newRow("more rows than wanted") << 60 << 5 << 50;
        QTest::newRow("too few columns") << 10 << 4 << 0;
    }
    void historyFromTable()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, filled);
        DrawHistory history;
        // This record must not survive: replaceFromTable discards earlier contents instead of
        // merging with them.
        history.insertAtHead(DrawRecord {"old", "1", "", "", 1});
        history.replaceFromTable(tableOf(rows, columns), 50);
        // The size is always the requested 50, padded with default records past the filled rows.
        QCOMPARE(history.size(), 50);
        for (int i = 0; i < 50; ++i) {
            const DrawRecord &record = history.at(i);
            if (i < filled) {
                QCOMPARE(record.recordId, QStringLiteral("r%1").arg(i + 1));
                QCOMPARE(record.issue, QString::number(1001 + i));
                QCOMPARE(record.numbers, drawn);
                QCOMPARE(record.seedValue, (i + 1) * 100);
            } else {
                QCOMPARE(record, DrawRecord());
            }
        }
    }

    // The issue and the numbers reach labels, the history list and notifications: a text of another
    // form never enters a record, through either shape the service delivers draws in.
    void serviceTextsOfOtherFormsAreRefused_data()
    {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("20260301042") << drawn << true;
        // Twenty digits is the upper bound; a twenty-first digit is refused.
        QTest::newRow("twenty-digit issue") << QString(20, u'9') << drawn << true;
        QTest::newRow("twenty-one-digit issue") << QString(21, u'9') << drawn << false;
        QTest::newRow("empty issue") << QString() << drawn << false;
        QTest::newRow("markup in issue")
            << QStringLiteral("120<img src=file:///etc/passwd>") << drawn << false;
        QTest::newRow("link in issue")
            << QStringLiteral("<a href=\"http://evil.example\">120</a>") << drawn << false;
        QTest::newRow("issue with line break") << QStringLiteral("120\n121") << drawn << false;
        // A trailing line break is refused as well, not trimmed away.
        QTest::newRow("issue ending in a line break") << QStringLiteral("120\n") << drawn << false;
        QTest::newRow("numbers ending in a line break") << QStringLiteral("120") << drawn + u'\n' << false;
        // Only ASCII digits count as digits.
        QTest::newRow("full-width digits") << QStringLiteral("１２０") << drawn << false;
        QTest::newRow("markup in numbers")
            << QStringLiteral("120") << drawn + QStringLiteral("<b>x</b>") << false;
        QTest::newRow("entity in numbers")
            << QStringLiteral("120") << QStringLiteral("01,02,03,04,05,06,07,08,09,&lt;") << false;
        // left(26) keeps nine two-digit fields and their eight commas.
        QTest::newRow("nine numbers") << QStringLiteral("120") << drawn.left(26) << false;
        QTest::newRow("eleven numbers") << QStringLiteral("120") << drawn + QStringLiteral(",11") << false;
        QTest::newRow("one-digit number")
            << QStringLiteral("120") << QStringLiteral("1,02,03,04,05,06,07,08,09,10") << false;
        QTest::newRow("blanks") << QStringLiteral("120") << QStringLiteral("01, 02,03,04,05,06,07,08,09,10")
                                << false;
        QTest::newRow("long text") << QStringLiteral("120") << drawn + QString(100000, u',') << false;
    }
    void serviceTextsOfOtherFormsAreRefused()
    {
        QFETCH(QString, issue);
        QFETCH(QString, numbers);
        QFETCH(bool, accepted);

        DrawPair pair;
        QCOMPARE(pair.fillFromItems({"id1", issue, "t", numbers, "1", "id2", "121", "t"}), accepted);
        QCOMPARE(pair.latest.issue, accepted ? issue : QString());
        // The issue to come is checked the same way (the rows with other numbers have a good issue).
        DrawPair next;
        // Rows that vary only the numbers keep a good issue, so the upcoming fill succeeds for
        // them even where the latest fill was refused.
        QCOMPARE(next.fillFromItems({"id1", "120", "t", drawn, "1", "id2", issue, "t"}),
            accepted || numbers != drawn);

        TextTable table = tableOf(3, 5);
        // Row 2 starts at index 5 in a five-column table; offset 1 is the issue column and offset
        // 3 the numbers column.
        table.cells[5 + 1] = issue; // row 2
        table.cells[5 + 3] = numbers;
        DrawHistory history;
        history.replaceFromTable(table, 3);
        const DrawRecord filled {QStringLiteral("r2"), issue, QStringLiteral("t"), numbers, 200};
        // An accepted row copies all five fields, with seed 200 from row 2; a refused row becomes
        // a default record in its place.
        QCOMPARE(history.at(1), accepted ? filled : DrawRecord());
        QCOMPARE(history.at(0).issue, QStringLiteral("1001")); // the other rows are kept
        QCOMPARE(history.at(2).issue, QStringLiteral("1003"));
    }

    void historyGrowsAtHead()
    {
        DrawHistory history;
        history.replaceFromTable(tableOf(50, 5), 50);
        history.insertAtHead(DrawRecord {"a", "121", "", "", 0});
        history.insertAtHead(DrawRecord {"b", "122", "", "", 0});
        // insertAtHead grows past the 50 given to replaceFromTable: the newest insert sits at
        // index 0 and the first table row moves to index 2.
        QCOMPARE(history.size(), 52);
        QCOMPARE(history.at(0).issue, QStringLiteral("122"));
        QCOMPARE(history.at(2).recordId, QStringLiteral("r1"));
    }

    void displayTexts()
    {
        const DrawRecord record {"id", "120", "t", "01,02,03,04,05,06,07,08,09,10", 5};
        // The caption puts a fixed label before the issue.
        QCOMPARE(record.caption(), QStringLiteral("当前期号：120"));
        const QStringList places = record.placeNumbers();
        QCOMPARE(places.size(), 10);
        QCOMPARE(places.first(), QStringLiteral("01"));
        QCOMPARE(places.last(), QStringLiteral("10"));
        QCOMPARE(record.historyRow(), (QStringList {"120", "01,02,03,04,05,06,07,08,09,10"}));
        // A default record still yields ten places, each an empty string.
        QCOMPARE(DrawRecord {}.placeNumbers(), QStringList(10));
    }
};

// Runs the cases without a GUI application.
QTEST_GUILESS_MAIN(TestDraws)
#include "tst_draws.moc"
