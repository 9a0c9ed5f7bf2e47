#include "draws/DrawRecord.h"

#include <QTest>

using namespace marovane;

namespace {

TextTable tableOf(int rows, int columns)
{
    TextTable table;
    table.rows = rows;
    table.columns = columns;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            table.cells.append(c == 5 ? QString::number(r * 100) : QStringLiteral("r%1c%2").arg(r).arg(c));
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
        QVERIFY(!pair.fillFromItems({"1", "2", "3"}));
        QCOMPARE(pair, DrawPair());

        pair.upcoming.numbers = QStringLiteral("kept");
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
        history.insertAtHead(DrawRecord {"old", "1", "", "", 1});
        history.replaceFromTable(tableOf(rows, columns), 50);
        QCOMPARE(history.size(), 50);
        for (int i = 0; i < 50; ++i) {
            const DrawRecord &record = history.at(i);
            if (i < filled) {
                QCOMPARE(record.recordId, QStringLiteral("r%1c1").arg(i + 1));
                QCOMPARE(record.numbers, QStringLiteral("r%1c4").arg(i + 1));
                QCOMPARE(record.seedValue, (i + 1) * 100);
            } else {
                QCOMPARE(record, DrawRecord());
            }
        }
    }

    void historyGrowsAtHead()
    {
        DrawHistory history;
        history.replaceFromTable(tableOf(50, 5), 50);
        history.insertAtHead(DrawRecord {"a", "121", "", "", 0});
        history.insertAtHead(DrawRecord {"b", "122", "", "", 0});
        QCOMPARE(history.size(), 52);
        QCOMPARE(history.at(0).issue, QStringLiteral("122"));
        QCOMPARE(history.at(2).recordId, QStringLiteral("r1c1"));
    }

    void displayTexts()
    {
        const DrawRecord record {"id", "120", "t", "01,02,03,04,05,06,07,08,09,10", 5};
        QCOMPARE(record.caption(), QStringLiteral("当前期号：120"));
        const QStringList places = record.placeNumbers();
        QCOMPARE(places.size(), 10);
        QCOMPARE(places.first(), QStringLiteral("01"));
        QCOMPARE(places.last(), QStringLiteral("10"));
        QCOMPARE(record.historyRow(), (QStringList {"120", "01,02,03,04,05,06,07,08,09,10"}));
        QCOMPARE(DrawRecord {}.placeNumbers(), QStringList(10));
    }
};

QTEST_GUILESS_MAIN(TestDraws)
#include "tst_draws.moc"
