// The plans a user can choose: names put together from their parts, the followed plans as the settings
// file keeps them, and the streaks of a plan.

#include "plan/PlanChoice.h"
#include "plan/PlanEntry.h"
#include "plan/PlanStreaks.h"

#include <QTest>

using namespace marovane;

Q_DECLARE_METATYPE(QList<FollowedPlan>)

namespace {

// "HMP": a hit, a miss, a pending record.
PlanEntry entryOf(const QString &states)
{
    PlanEntry entry;
    for (const QChar state : states) {
        ForecastRecord record;
        record.state = state == u'H' ? RecordState::hit
            : state == u'M'          ? RecordState::missed
                                     : RecordState::pending;
        entry.records.append(record);
    }
    return entry;
}

QString statesOf(const QList<RecordState> &states)
{
    QString text;
    for (const RecordState state : states)
        text += state == RecordState::hit ? u'H' : u'M';
    return text;
}

} // namespace

class TestPlanChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind put together from its parts, and the engine takes each name.
    void namesFromParts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("champion picks") << PlanChoice::placePicksName(1, 5) << "冠军5胆";
        QTest::newRow("third place, ten picks") << PlanChoice::placePicksName(3, 10) << "季军10胆";
        QTest::newRow("combination") << PlanChoice::topComboName({5, 5, 5}) << "前3名5*5*5注";
        QTest::newRow("combination of ten places")
            << PlanChoice::topComboName(QList<int>(10, 9)) << "前10名9*9*9*9*9*9*9*9*9*9注";
        QTest::newRow("car position") << PlanChoice::carPositionName(10) << "10号车位置";
        QTest::newRow("runner-up odd/even") << PlanChoice::placeWordName(2, true, true) << "亚军单双";
        QTest::newRow("place 10 big/small") << PlanChoice::placeWordName(10, false, false) << "10号大小";
        QTest::newRow("place 1 by number") << PlanChoice::placeWordName(1, false, true) << "1号单双";
        QTest::newRow("sum odd/even") << PlanChoice::sumWordName(true) << "冠亚和值单双";
        QTest::newRow("sum big/small") << PlanChoice::sumWordName(false) << "冠亚和值大小";
        QTest::newRow("single number") << PlanChoice::defaultPlan << "前5独胆";
    }
    void namesFromParts()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(name, expected);
        QVERIFY(PlanChoice::accepts(name));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("one place combination") << "前1名5注";
        QTest::newRow("place 0") << "0号单双";
        QTest::newRow("car 11") << "11号车位置";
        QTest::newRow("eleven picks") << "冠军11胆";
        QTest::newRow("text around") << "x冠亚和值单双";
        QTest::newRow("no such plan") << "前6独胆";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QVERIFY(!PlanChoice::accepts(name));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<FollowedPlan>>("plans");
        const FollowedPlan single {QStringLiteral("前5独胆"), 2};
        const FollowedPlan picks {QStringLiteral("冠军5胆"), 1};
        const FollowedPlan combo {QStringLiteral("前3名5*5*5注"), 3};
        QTest::newRow("three, in order")
            << "前5独胆:2,冠军5胆:1,前3名5*5*5注:3" << QList<FollowedPlan> {single, picks, combo};
        QTest::newRow("order kept") << "冠军5胆:1,前5独胆:2" << QList<FollowedPlan> {picks, single};
        QTest::newRow("missing and bad counts read as the fallback")
            << "前5独胆,冠军5胆:9,前3名5*5*5注:x"
            << QList<FollowedPlan> {{"前5独胆", 2}, {"冠军5胆", 2}, {"前3名5*5*5注", 2}};
        QTest::newRow("refused names and repeats passed over")
            << "前6独胆:1,冠军5胆:1,,冠军5胆:3, 前5独胆 : 2,x:1" << QList<FollowedPlan> {picks, single};
        QTest::newRow("nothing usable") << ":::,前1名5注:1" << QList<FollowedPlan> {};
        QTest::newRow("empty") << "" << QList<FollowedPlan> {};
    }
    void settings()
    {
        QFETCH(QString, text);
        QFETCH(QList<FollowedPlan>, plans);
        QCOMPARE(PlanChoice::parseSettings(text, 2), plans);
        QCOMPARE(PlanChoice::parseSettings(PlanChoice::settingsText(plans), 3), plans);
    }

    void longListIsCut()
    {
        QStringList pieces;
        for (int k = 1; k <= 10; ++k) {
            // Four plans a round, and a repeat that does not count.
            for (const char *word : {"号单双", "号大小", "号车位置", "号单双"})
                pieces << QString::number(k) + QString::fromUtf8(word) + QStringLiteral(":1");
            pieces << PlanChoice::placePicksName(1, k);
        }
        const QList<FollowedPlan> plans = PlanChoice::parseSettings(pieces.join(u','), 3);
        QCOMPARE(plans.size(), PlanChoice::mostFollowed);
        QCOMPARE(plans.last().name, QStringLiteral("8号大小"));

        // Past the first hundred pieces nothing more is tried.
        const QString refused = QStringList(PlanChoice::mostRead, QStringLiteral("前6独胆:1")).join(u',');
        QVERIFY(PlanChoice::parseSettings(refused + QStringLiteral(",冠军5胆:1"), 3).isEmpty());
        QCOMPARE(
            PlanChoice::parseSettings(refused.section(u',', 1) + QStringLiteral(",冠军5胆:1"), 3).size(), 1);
    }

    void defaultSet()
    {
        QVERIFY(PlanChoice::isDefault({{"前5独胆", 1}}));
        QVERIFY(!PlanChoice::isDefault({{"冠军5胆", 3}}));
        QVERIFY(!PlanChoice::isDefault({{"前5独胆", 3}, {"冠军5胆", 3}}));
        QVERIFY(!PlanChoice::isDefault({}));
    }

    void streaks_data()
    {
        QTest::addColumn<QString>("states");
        QTest::addColumn<qint32>("hits");
        QTest::addColumn<qint32>("misses");
        QTest::addColumn<qint32>("current");
        QTest::addColumn<qint32>("longest");
        QTest::addColumn<QString>("recent");
        QTest::newRow("no record") << "" << 0 << 0 << 0 << 0 << "";
        QTest::newRow("pending only") << "P" << 0 << 0 << 0 << 0 << "";
        QTest::newRow("ends on misses") << "HMMMHMMP" << 2 << 5 << 2 << 3 << "HMMMHMM";
        QTest::newRow("ends on a hit") << "MMMMHP" << 1 << 4 << 0 << 4 << "MMMMH";
        // A forecast of several issues still waits after a miss: the run is not broken by it.
        QTest::newRow("pending in between") << "MPMP" << 0 << 2 << 2 << 2 << "MM";
        const QString long30 = QStringLiteral("MMMMMMHHHHHHHHHHHHHHHHHHHHHMMMP");
        QTest::newRow("last twenty of thirty") << long30 << 21 << 9 << 3 << 6 << long30.mid(10, 20);
    }
    void streaks()
    {
        QFETCH(QString, states);
        const PlanStreaks streaks = PlanStreaks::of(entryOf(states));
        QTEST(streaks.hits, "hits");
        QTEST(streaks.misses, "misses");
        QTEST(streaks.currentMisses, "current");
        QTEST(streaks.longestMisses, "longest");
        QTEST(statesOf(streaks.recent), "recent");
    }
};

QTEST_GUILESS_MAIN(TestPlanChoice)
#include "tst_plan_choice.moc"
