/*
 * Unit tests for PlanEngine. They cover its helpers for seed bases, issue arithmetic and number
 * lists, how plan names become rules, and looking plans up by name. They also cover how draws
 * open, check and close forecast records, how forecasts are steered toward a wanted hit or miss,
 * record limits, restarts after misses, and the text a plan renders to. Each test builds a Rig,
 * adds plans with addPlan or addEntry, then feeds processDraw an issue, the drawn numbers, a seed
 * and, where steering is wanted, the next draw's numbers. Entries are numbered from 1. The helpers
 * below turn engine state into strings or counts so that expected values can be written as tables.
 */
#include "PlanTestSupport.h"
#include "plan/PlanEngine.h"
#include "rules/RulePrototypes.h"

#include <QTest>

using namespace marovane;
using namespace marovane::test;

namespace {

// One engine with its generator, prototypes and a fixed uptime.
struct Rig : PlanPieces
{
    // The uptime goes to PlanPieces. The steering tests rely on it being added to each candidate
    // seed, so rows that trace seeds fix it (1000 here, 123456 in the replay test).
    explicit Rig(qint32 uptime = 1000)
        : PlanPieces(uptime)
    {
    }
};

// What a rule was configured with, for comparing registrations.
QString describe(const ForecastRule &rule)
{
    // Tries each known rule type by dynamic_cast in turn and prints the fields that type was
    // configured with. A rule of any other type comes out as "?", which no expected row uses.
    if (auto *r = dynamic_cast<const SingleNumberRule *>(&rule))
        return QStringLiteral("single %1 %2").arg(r->startPlace()).arg(r->placeCount());
    if (auto *r = dynamic_cast<const PlacePicksRule *>(&rule))
        return QStringLiteral("picks %1 %2").arg(r->place()).arg(r->count());
    if (auto *r = dynamic_cast<const CarPositionRule *>(&rule))
        return QStringLiteral("car %1 %2").arg(r->car()).arg(r->count());
    // Group sizes are joined with '*': a combo starting at place 1 with sizes {5, 5, 5} gives
    // "combo 1 5*5*5", the same shape as the name 前3名5*5*5注 it was parsed from.
    if (auto *r = dynamic_cast<const TopNComboRule *>(&rule)) {
        QStringList sizes;
        for (const qint32 size : r->groupSizes())
            sizes.append(QString::number(size));
        return QStringLiteral("combo %1 %2").arg(r->startPlace()).arg(sizes.join(u'*'));
    }
    if (auto *r = dynamic_cast<const PlaceOddEvenRule *>(&rule))
        return QStringLiteral("place odd/even %1").arg(r->place());
    if (auto *r = dynamic_cast<const PlaceBigSmallRule *>(&rule))
        return QStringLiteral("place big/small %1").arg(r->place());
    if (auto *r = dynamic_cast<const SumOddEvenRule *>(&rule))
        return QStringLiteral("sum odd/even %1 %2").arg(r->startPlace()).arg(r->placeCount());
    if (auto *r = dynamic_cast<const SumBigSmallRule *>(&rule))
        return QStringLiteral("sum big/small %1 %2").arg(r->startPlace()).arg(r->placeCount());
    return QStringLiteral("?");
}

// Records as "first-last state@checked", oldest first.
QStringList summary(const PlanEntry &entry)
{
    // Indexed by int(r.state), so the order here must follow RecordState: pending, missed, hit. A
    // record never checked has an empty checkedIssue and prints as "104-106 pending@".
    static const char *const states[] = {"pending", "missed", "hit"};
    QStringList lines;
    for (const ForecastRecord &r : entry.records)
        lines.append(
            QStringLiteral("%1-%2 %3@%4")
                .arg(r.firstIssue, r.lastIssue, QLatin1String(states[int(r.state)]), r.checkedIssue));
    return lines;
}

// Recounts the statistics from the records themselves, so the engine's own running figures can be
// compared with them. A pending record adds to total only.
PlanStatistics countedStatistics(const PlanEntry &entry)
{
    PlanStatistics statistics;
    statistics.total = entry.recordCount();
    for (const ForecastRecord &r : entry.records) {
        statistics.hits += r.state == RecordState::hit;
        statistics.misses += r.state == RecordState::missed;
    }
    return statistics;
}

// Live draws "100+" (a hit for ScriptedRule) or "101-" (a miss), seed 7.
void runLive(PlanEngine &engine, const QStringList &draws)
{
    // "100+" is processed as issue "100" with hitNumbers(), and "101-" as issue "101" with
    // missNumbers(). No next numbers are passed, so these forecasts are live rather than steered,
    // and the seed is always 7.
    for (const QString &draw : draws) {
        const bool hit = draw.endsWith(u'+');
        QVERIFY(engine.processDraw(draw.chopped(1), hit ? hitNumbers() : missNumbers(), 7, {}));
    }
}

// Fields in aggregate order: first issue, last issue, state, forecast text, issue it was last
// checked at.
ForecastRecord record(const QString &first, const QString &last, RecordState state, const QString &forecast,
    const QString &checked)
{
    return {first, last, state, forecast, checked};
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name reads with QFETCH.
class TestPlanEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected bases are fixed values, so any change to how seedBaseOf hashes a name shows up
    // here.
    void seedBase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("seedBase");
        QTest::newRow("abc") << "abc" << 9437520;
        QTest::newRow("前5独胆 in GBK bytes") << "前5独胆" << 10250073;
    }
    void seedBase()
    {
        QFETCH(QString, name);
        QFETCH(qint32, seedBase);
        QCOMPARE(seedBaseOf(name), seedBase);
    }

    // From the rows: offsetIssue reads the leading integer (leading blanks allowed, trailing text
    // ignored) and adds the offset. It prints the result without leading zeros, treats an empty
    // issue as 0, and wraps the sum in 32 bits. For example, " 12x" plus 3 gives "15", and
    // 2147483647 plus 1 gives -2147483648.
    void issueArithmetic_data()
    {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<qint32>("offset");
        QTest::addColumn<QString>("result");
        QTest::newRow("normalised") << "0120" << 0 << "120";
        QTest::newRow("back one") << "120" << -1 << "119";
        QTest::newRow("leading number only") << " 12x" << 3 << "15";
        QTest::newRow("empty") << "" << 1 << "1";
        QTest::newRow("wraps at 32 bits") << "2147483647" << 1 << "-2147483648";
    }
    void issueArithmetic()
    {
        QFETCH(QString, issue);
        QFETCH(qint32, offset);
        QFETCH(QString, result);
        QCOMPARE(PlanEngine::offsetIssue(issue, offset), result);
    }

    // A draw is accepted only with exactly ten numbers, as hitNumbers() has, from "01" to "10".
    // Nine numbers, eleven numbers or an empty string make splitNumbers return false.
    void splitNumbers()
    {
        QStringList list;
        QVERIFY(PlanEngine::splitNumbers(hitNumbers(), list));
        QCOMPARE(list.first(), QStringLiteral("01"));
        QCOMPARE(list.last(), QStringLiteral("10"));
        QVERIFY(!PlanEngine::splitNumbers(QStringLiteral("01,02,03,04,05,06,07,08,09"), list));
        QVERIFY(!PlanEngine::splitNumbers(hitNumbers() + QStringLiteral(",11"), list));
        QVERIFY(!PlanEngine::splitNumbers(QString(), list));
    }

    // planName is parsed into a rule, and title and periods are what the caller asks for. The last
    // three columns are the name, layout and period count the entry ends up with. From the rows:
    // numbered picks, combos and car plans get layout 2; single-number, place and sum plans get
    // layout 1.
    void addPlan_data()
    {
        QTest::addColumn<QString>("planName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint32>("periods");
        QTest::addColumn<QString>("rule"); // empty: refused
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("layout");
        QTest::addColumn<qint32>("planPeriods");

        QTest::newRow("前5独胆") << "前5独胆"
                                 << "前5独胆" << 2 << "single 1 5"
                                 << "前5独胆" << 1 << 2;
        // A title other than the plan name does not rename a single-number plan, and its period
        // count becomes 3 instead of the 2 asked for.
        QTest::newRow("前5独胆, other title keeps 3 periods") << "前5独胆"
                                                              << "别的" << 2 << "single 1 5"
                                                              << "前5独胆" << 1 << 3;
        QTest::newRow("empty name") << ""
                                    << "前5独胆" << 1 << ""
                                    << "" << 0 << 0;
        // A count of 0 in the name becomes a pick count of 3 (rule "picks 1 3").
        QTest::newRow("count 0 means 3") << "冠军0胆"
                                         << "冠军0胆" << 1 << "picks 1 3"
                                         << "冠军0胆" << 2 << 1;
        // With no title the stored name is the plan name followed by "3期", and the period count is
        // 3 instead of the 0 asked for.
        QTest::newRow("empty title builds the name") << "季军4胆"
                                                     << "" << 0 << "picks 3 4"
                                                     << "季军4胆3期" << 2 << 3;
        // The "2期" inside the name does not set the period count; the 1 passed in is kept.
        QTest::newRow("trailing 期 not used") << "亚军3胆2期"
                                              << "亚军3胆2期" << 1 << "picks 2 3"
                                              << "亚军3胆2期" << 2 << 1;
        QTest::newRow("count above 10") << "冠军11胆"
                                        << "冠军11胆" << 1 << ""
                                        << "" << 0 << 0;
        QTest::newRow("combo") << "前3名5*5*5注"
                               << "前3名5*5*5注" << 1 << "combo 1 5*5*5"
                               << "前3名5*5*5注" << 2 << 1;
        // The number after 前 is not used: the combo still starts at place 1, with the groups 5*3
        // taken from the name.
        QTest::newRow("combo, 前N not used") << "前9名5*3注"
                                             << "前9名5*3注" << 3 << "combo 1 5*3"
                                             << "前9名5*3注" << 2 << 3;
        // Combos are refused when a group is above 10, when a group is empty, or when there are
        // more than ten groups.
        QTest::newRow("combo group above 10") << "前3名11*2注"
                                              << "x" << 1 << ""
                                              << "" << 0 << 0;
        QTest::newRow("combo empty group") << "前3名0*2注"
                                           << "x" << 1 << ""
                                           << "" << 0 << 0;
        QTest::newRow("combo of 11 groups") << "前11名1*1*1*1*1*1*1*1*1*1*1注"
                                            << "x" << 1 << ""
                                            << "" << 0 << 0;
        // A car number must lie from 1 to 10; the pick count for a car plan comes out as 5.
        QTest::newRow("car") << "3号车位置"
                             << "3号车位置" << 2 << "car 3 5"
                             << "3号车位置" << 2 << 2;
        QTest::newRow("car 0") << "0号车位置"
                               << "x" << 1 << ""
                               << "" << 0 << 0;
        QTest::newRow("car 11") << "11号车位置"
                                << "x" << 1 << ""
                                << "" << 0 << 0;
        // Place numbers are accepted only from 1 to 10; 10 itself gives a layout 1 big/small rule.
        QTest::newRow("place 0") << "0号单双"
                                 << "0号单双" << 1 << ""
                                 << "" << 0 << 0;
        QTest::newRow("place 10") << "10号大小"
                                  << "10号大小" << 1 << "place big/small 10"
                                  << "10号大小" << 1 << 1;
        QTest::newRow("place 11") << "11号单双"
                                  << "11号单双" << 1 << ""
                                  << "" << 0 << 0;
        // The place name before 单双 maps to place 2. The trailing "5期" is ignored, and the title
        // "T" becomes the stored name.
        QTest::newRow("runner-up odd/even") << "亚军单双5期"
                                            << "T" << 1 << "place odd/even 2"
                                            << "T" << 1 << 1;
        QTest::newRow("sum big/small") << "冠亚和值大小"
                                       << "冠亚和值大小" << 2 << "sum big/small 1 2"
                                       << "冠亚和值大小" << 1 << 2;
        QTest::newRow("sum odd/even") << "冠亚和值单双"
                                      << "冠亚和值单双" << 2 << "sum odd/even 1 2"
                                      << "冠亚和值单双" << 1 << 2;
        // The whole name must match one shape: extra text after it, text before it, or a trailing
        // space makes addPlan refuse.
        QTest::newRow("text after the shape") << "冠军5胆3期abc"
                                              << "x" << 1 << ""
                                              << "" << 0 << 0;
        QTest::newRow("text before the shape") << "x冠亚和值单双"
                                               << "x" << 1 << ""
                                               << "" << 0 << 0;
        QTest::newRow("unknown") << "前5独胆 "
                                 << "x" << 1 << ""
                                 << "" << 0 << 0;
    }
    // addPlan's return value must say whether a rule was expected. A refused name adds no entry;
    // an accepted one adds exactly one entry with no records and a seed base taken from its stored
    // name.
    void addPlan()
    {
        QFETCH(QString, planName);
        QFETCH(QString, title);
        QFETCH(qint32, periods);
        QFETCH(QString, rule);
        QFETCH(QString, name);
        QFETCH(qint32, layout);
        QFETCH(qint32, planPeriods);

        Rig rig;
        QCOMPARE(rig.engine.addPlan(planName, title, periods), !rule.isEmpty());
        if (rule.isEmpty()) {
            QCOMPARE(rig.engine.entryCount(), 0);
            return;
        }
        QCOMPARE(rig.engine.entryCount(), 1);
        const PlanEntry &entry = rig.engine.entryAt(1);
        QCOMPARE(describe(*entry.rule), rule);
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.layout, layout);
        QCOMPARE(entry.periods, planPeriods);
        QCOMPARE(entry.seedBase, seedBaseOf(name));
        QCOMPARE(entry.recordCount(), 0);
        // The plan holds its own clone, not the prototype.
        QVERIFY(entry.rule.get() != static_cast<const ForecastRule *>(&rig.prototypes.placePicks));
    }

    // Both plans end up named "T". Lookups by name find the first match, and 0 means no plan has
    // that name.
    void plansByName()
    {
        Rig rig;
        QVERIFY(rig.engine.addPlan(QStringLiteral("冠军5胆"), QStringLiteral("T"), 1));
        QVERIFY(rig.engine.addPlan(QStringLiteral("亚军2胆"), QStringLiteral("T"), 1));
        QCOMPARE(rig.engine.entryCount(), 2);
        QCOMPARE(rig.engine.indexOf(QStringLiteral("T")), 1);
        QCOMPARE(rig.engine.indexOf(QStringLiteral("none")), 0);

        // With the flag true, only the first plan with that name changes. An unknown name changes
        // nothing, and the flag false with an empty name sets every plan.
        rig.engine.setPlanPeriods(4, QStringLiteral("T"), true);
        QCOMPARE(rig.engine.entryAt(1).periods, 4);
        QCOMPARE(rig.engine.entryAt(2).periods, 1);
        rig.engine.setPlanPeriods(9, QStringLiteral("none"), true);
        QCOMPARE(rig.engine.entryAt(1).periods, 4);
        rig.engine.setPlanPeriods(2, QString(), false);
        QCOMPARE(rig.engine.entryAt(1).periods, 2);
        QCOMPARE(rig.engine.entryAt(2).periods, 2);

        // The clone stays as it was when the prototype is configured for the second plan.
        QCOMPARE(describe(*rig.engine.entryAt(1).rule), QStringLiteral("picks 1 5"));

        // One draw with seed 5 and no next numbers, so plan 1 has records to copy.
        QVERIFY(rig.engine.processDraw(QStringLiteral("10"), hitNumbers(), 5, {}));
        // copyPlan copies the records and gives the copy a rule object of its own, still
        // configured as plan 1's rule.
        PlanEntry copy;
        rig.engine.copyPlan(QStringLiteral("T"), copy);
        QCOMPARE(copy.records, rig.engine.entryAt(1).records);
        QCOMPARE(describe(*copy.rule), QStringLiteral("picks 1 5"));
        QVERIFY(copy.rule.get() != rig.engine.entryAt(1).rule.get());

        // Copying from a name no plan has leaves the target as it was: same name, same record and
        // still no rule.
        PlanEntry kept;
        kept.name = QStringLiteral("kept");
        kept.records.append(ForecastRecord {});
        rig.engine.copyPlan(QStringLiteral("none"), kept);
        QCOMPARE(kept.name, QStringLiteral("kept"));
        QCOMPARE(kept.recordCount(), 1);
        QVERIFY(!kept.rule);

        QVERIFY(rig.engine.planText(QStringLiteral("none")).isEmpty());
        QVERIFY(rig.engine.planTextAt(3).isEmpty());
        QVERIFY(!rig.engine.planTextAt(1).isEmpty());

        // clearRecords empties every plan's records but keeps each plan's name and period count,
        // and the plan text goes back to empty.
        rig.engine.clearRecords();
        for (qint32 i = 1; i <= 2; ++i) {
            QCOMPARE(rig.engine.entryAt(i).recordCount(), 0);
            QCOMPARE(rig.engine.entryAt(i).periods, 2);
            QCOMPARE(rig.engine.entryAt(i).name, QStringLiteral("T"));
        }
        QVERIFY(rig.engine.planTextAt(1).isEmpty());
    }

    // The values a new engine starts with; the steering tests assume the target rate of 80 unless
    // they set their own.
    void defaults()
    {
        Rig rig;
        QCOMPARE(rig.engine.recordLimit(), 0);
        QCOMPARE(rig.engine.targetRate(), 80);
        QCOMPARE(rig.engine.restartAfterMisses(), true);
    }

    // Steered by nothing and with one period, each accepted draw closes the pending record and
    // opens the next. That makes any change to the records easy to spot.
    void rejectedDraws()
    {
        Rig rig;
        // The test reads a ScriptedRule's seeds through a pointer after handing the rule to
        // addEntry, so the list it points to is also filled by the engine's copy.
        rig.engine.addEntry(ScriptedRule(rig.random, 1));
        QVERIFY(rig.engine.processDraw(QStringLiteral("10"), missNumbers(), 5, {}));
        const QList<ForecastRecord> before = rig.engine.entryAt(1).records;

        // A draw of nine numbers, or next numbers of eleven, makes processDraw return false before
        // any record is touched.
        QVERIFY(!rig.engine.processDraw(
            QStringLiteral("11"), QStringLiteral("01,02,03,04,05,06,07,08,09"), 5, {}));
        QVERIFY(!rig.engine.processDraw(
            QStringLiteral("11"), hitNumbers(), 5, hitNumbers() + QStringLiteral(",11")));
        QCOMPARE(rig.engine.entryAt(1).records, before);

        // A seed of 0 (a history record without one) is accepted and ignored.
        QVERIFY(rig.engine.processDraw(QStringLiteral("11"), hitNumbers(), 0, hitNumbers()));
        QCOMPARE(rig.engine.entryAt(1).records, before);
    }

    // Traced from the rows: a record covers periods issues from its first issue and is checked at
    // every draw. A hit closes it as hit. A miss at its last issue closes it as missed. A miss
    // before that, or at a later issue after a gap, only moves its checked issue on. Once closed,
    // a new record opens at the issue after the draw that was checked.
    void spans_data()
    {
        QTest::addColumn<qint32>("periods");
        QTest::addColumn<QStringList>("draws");
        QTest::addColumn<QStringList>("records");

        QTest::newRow("misses inside the span stay pending")
            << 3 << QStringList {"100+", "101-", "102-"}
            << QStringList {"100-102 hit@100", "101-103 pending@102"};
        // With three periods: 100+ closes 100-102 as hit and opens 101-103. Then 101- and 102-
        // leave it pending, and 103- is its last issue, so it closes as missed and 104-106 opens
        // unchecked.
        QTest::newRow("a miss at the last issue closes the span")
            << 3 << QStringList {"100+", "101-", "102-", "103-"}
            << QStringList {"100-102 hit@100", "101-103 missed@103", "104-106 pending@"};
        QTest::newRow("a hit inside the span")
            << 3 << QStringList {"100+", "101-", "102+"}
            << QStringList {"100-102 hit@100", "101-103 hit@102", "103-105 pending@"};
        QTest::newRow("a gap past the span keeps it open")
            << 3 << QStringList {"100+", "101-", "102-", "104-"}
            << QStringList {"100-102 hit@100", "101-103 pending@104"};
        QTest::newRow("open until a check hits")
            << 3 << QStringList {"100+", "101-", "102-", "104-", "105+"}
            << QStringList {"100-102 hit@100", "101-103 hit@105", "106-108 pending@"};
        // The first record starts at the issue being processed, so it is checked by that same
        // draw: 500- leaves 500-501 pending at 500.
        QTest::newRow("first record covers the issue at hand")
            << 2 << QStringList {"500-"} << QStringList {"500-501 pending@500"};
        QTest::newRow("first record closes at its last issue")
            << 2 << QStringList {"500-", "501-"} << QStringList {"500-501 missed@501", "502-503 pending@"};
        QTest::newRow("one issue per forecast")
            << 1 << QStringList {"7+", "8-", "9+"}
            << QStringList {"7-7 hit@7", "8-8 missed@8", "9-9 hit@9", "10-10 pending@"};
    }
    // Restarting after misses is turned off, so runs of misses keep every record and the rows show
    // only how spans open and close.
    void spans()
    {
        QFETCH(qint32, periods);
        QFETCH(QStringList, draws);
        QFETCH(QStringList, records);
        Rig rig;
        rig.engine.setRestartAfterMisses(false);
        rig.engine.addEntry(ScriptedRule(rig.random, periods));
        runLive(rig.engine, draws);
        QCOMPARE(summary(rig.engine.entryAt(1)), records);
    }

    // From the rows: the seed of a live forecast is issue plus seed plus seed base, added as
    // unsigned 32-bit values, so 2147483000 plus 7000 wraps and an uptime of -5 subtracts.
    void liveSeed_data()
    {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<qint32>("seed");
        QTest::newRow("plain") << "120" << 7000;
        QTest::newRow("wraps at 32 bits") << "2147483000" << 7000;
        QTest::newRow("negative uptime") << "120" << -5;
    }
    // The expected value is used twice because the record opened after the hit is seeded from the
    // same issue and seed as the first, not from the next issue.
    void liveSeed()
    {
        QFETCH(QString, issue);
        QFETCH(qint32, seed);
        Rig rig;
        ScriptedRule rule(rig.random, 1);
        rig.engine.addEntry(rule);
        const qint32 seedBase = rig.engine.entryAt(1).seedBase;
        QCOMPARE(seedBase, seedBaseOf(QStringLiteral("S")));
        QVERIFY(rig.engine.processDraw(issue, hitNumbers(), seed, {}));
        // The first record and, after its hit, the next one: both live.
        const qint32 expected = qint32(quint32(issue.toInt()) + quint32(seed) + quint32(seedBase));
        QCOMPARE(*rule.seeds, (QList<qint32> {expected, expected}));
        QCOMPARE(rig.engine.entryAt(1).records.last().forecast, QString::number(expected));
    }

    // Steered candidates: s = uptime + s, the forecast of s + k, up to ten, the tenth kept.
    void steeredCandidates_data()
    {
        QTest::addColumn<bool>("nextHits");
        QTest::addColumn<QList<qint32>>("seeds");
        QList<qint32> all;
        for (qint32 k = 1; k <= 10; ++k)
            all.append(k * 1000 + 205 + k);
        QTest::newRow("first candidate comes out as wanted") << true << QList<qint32> {1206};
        QTest::newRow("none does: ten tried") << false << all;
    }
    // With next numbers that ScriptedRule hits, the first candidate already gives the wanted hit;
    // with miss numbers all ten are tried.
    void steeredCandidates()
    {
        QFETCH(bool, nextHits);
        QFETCH(QList<qint32>, seeds);
        Rig rig(1000);
        rig.engine.setTargetRate(100); // a hit is always wanted here
        ScriptedRule rule(rig.random, 1);
        rig.engine.addEntry(rule);
        QVERIFY(rig.engine.processDraw(
            QStringLiteral("200"), missNumbers(), 5, nextHits ? hitNumbers() : missNumbers()));
        // The first record is steered against the next numbers (no seed base mixed in), then checked.
        QCOMPARE(*rule.seeds, seeds + seeds);
        QCOMPARE(rig.engine.entryAt(1).records.first().forecast, QString::number(seeds.last()));
        QCOMPARE(rig.engine.entryAt(1).records.first().state, RecordState::missed);
    }

    // The wish is drawn with between(0, 100) from the state that the previous forecast left, and a hit
    // is wanted when it is not above the target.
    void steeringDraw_data()
    {
        QTest::addColumn<qint32>("targetBelowDraw");
        QTest::addColumn<int>("candidates");
        QTest::newRow("target equal to the draw: hit wanted") << 0 << 1;
        QTest::newRow("target below the draw: miss wanted") << 1 << 10;
    }
    // A second RandomGenerator seeded with the last live forecast's seed reproduces the engine's
    // wish draw. Setting the target to that draw, or one below it, picks which way the wish goes.
    void steeringDraw()
    {
        QFETCH(qint32, targetBelowDraw);
        QFETCH(int, candidates);
        Rig rig;
        ScriptedRule rule(rig.random, 1);
        rig.engine.addEntry(rule);
        // One miss is not enough to trigger a restart with the default setting, so exactly one
        // live forecast follows.
        runLive(rig.engine, {QStringLiteral("300-")}); // one missed record, one live forecast
        RandomGenerator expected;
        expected.seed(rule.seeds->last());
        const qint32 draw = expected.between(0, 100);
        rig.engine.setTargetRate(draw - targetBelowDraw);

        const qsizetype before = rule.seeds->size();
        // The next numbers are hitNumbers(), which every candidate hits. A wanted hit therefore
        // takes one candidate, and a wanted miss runs through all ten.
        QVERIFY(rig.engine.processDraw(QStringLiteral("301"), hitNumbers(), 9, hitNumbers()));
        QCOMPARE(rule.seeds->size() - before, candidates);
    }

    // From the rows: the recent results outweigh the target rate. After two misses a hit is wanted
    // even at rate 0, and after five hits at rate 100 a hit is wanted only if the generator draws
    // exactly 0.
    void steeringTargets_data()
    {
        QTest::addColumn<qint32>("targetRate");
        QTest::addColumn<QStringList>("draws");
        QTest::addColumn<bool>("hitWanted"); // unless the draw from the generator decides otherwise
        QTest::newRow("two misses: hit wanted whatever the rate")
            << 0 << QStringList {"400-", "401-"} << true;
        QTest::newRow("five hits: hit wanted only on a draw of 0")
            << 100 << QStringList {"400+", "401+", "402+", "403+", "404+"} << false;
    }
    // The next numbers are hitNumbers(), so a wanted hit stops at the first candidate while a
    // wanted miss tries all ten.
    void steeringTargets()
    {
        QFETCH(qint32, targetRate);
        QFETCH(QStringList, draws);
        QFETCH(bool, hitWanted);
        Rig rig;
        rig.engine.setRestartAfterMisses(false);
        rig.engine.setTargetRate(targetRate);
        ScriptedRule rule(rig.random, 1);
        rig.engine.addEntry(rule);
        runLive(rig.engine, draws);
        const bool lastHit = draws.last().endsWith(u'+');

        // The pending record closes the same way as the ones before it; the next is steered.
        RandomGenerator expected;
        expected.seed(rule.seeds->last());
        const bool drewZero = expected.between(0, 100) == 0;
        const qsizetype before = rule.seeds->size();
        // The issue right after the last live draw, for example 402 after the two draws 400 and
        // 401.
        const QString issue = QString::number(400 + draws.size());
        QVERIFY(rig.engine.processDraw(issue, lastHit ? hitNumbers() : missNumbers(), 9, hitNumbers()));
        const bool wanted = hitWanted || drewZero;
        QCOMPARE(rule.seeds->size() - before, wanted ? 1 : 10);
    }

    // Ten draws from 600 to 609, even issues missed and odd ones hit. With a limit of 3, the
    // oldest records are dropped after each draw, so only the newest three remain.
    void recordLimit()
    {
        Rig rig;
        rig.engine.setRecordLimit(3);
        rig.engine.setRestartAfterMisses(false);
        rig.engine.addEntry(ScriptedRule(rig.random, 1));
        for (int issue = 600; issue < 610; ++issue) {
            runLive(rig.engine, {QString::number(issue) + (issue % 2 ? u'+' : u'-')});
            QVERIFY(rig.engine.entryAt(1).recordCount() <= 3);
        }
        QCOMPARE(summary(rig.engine.entryAt(1)),
            (QStringList {"608-608 missed@608", "609-609 hit@609", "610-610 pending@"}));
    }

    // 700- closes missed and 701+ closes hit, leaving three records with 702 pending.
    void restartAfterMisses()
    {
        Rig rig;
        rig.engine.addEntry(ScriptedRule(rig.random, 1));
        runLive(rig.engine, {"700-", "701+"});
        QCOMPARE(rig.engine.entryAt(1).recordCount(), 3);
        // Two of the last three missed: the plan starts over with the new forecast.
        runLive(rig.engine, {"702-"});
        QCOMPARE(summary(rig.engine.entryAt(1)), QStringList {"703-703 pending@"});

        rig.engine.setRestartAfterMisses(false);
        // With restarts off, 703 missed, 704 hit and 705 missed stay, plus pending 706: four
        // records.
        runLive(rig.engine, {"703-", "704+", "705-"});
        QCOMPARE(rig.engine.entryAt(1).recordCount(), 4);
    }

    // From the rows: one line per record ends in CRLF. It shows the first issue, or "first→last"
    // when the current period count spans more than one issue, then the name. Layout 1 adds the
    // forecast in 【】 on each line. A line ends "checked期→中" for a hit, "checked期→无" for a miss,
    // and 等开 while pending.
    void planText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("layout");
        QTest::addColumn<qint32>("periods");
        QTest::addColumn<QList<ForecastRecord>>("records");
        QTest::addColumn<QString>("text");

        const QString single = QStringLiteral("前5独胆");
        QTest::newRow("one issue per line")
            << single << 1 << 1
            << QList<ForecastRecord> {record("1001", "1001", RecordState::hit, "07", "1001"),
                   record("1002", "1002", RecordState::missed, "03", "1002"),
                   record("1003", "1003", RecordState::pending, "05", "")}
            << QStringLiteral("1001期 前5独胆【07】 1001期→中\r\n"
                              "1002期 前5独胆【03】 1002期→无\r\n"
                              "1003期 前5独胆【05】 等开\r\n");
        QTest::newRow("two issues, hit at the second")
            << single << 1 << 2
            << QList<ForecastRecord> {record("1001", "1002", RecordState::hit, "07", "1002")}
            << QStringLiteral("1001→1002期 前5独胆【07】 1002期→中\r\n");
        QTest::newRow("checked once, still waiting")
            << single << 1 << 2
            << QList<ForecastRecord> {record("1001", "1002", RecordState::pending, "07", "1001")}
            << QStringLiteral("1001→1002期 前5独胆【07】 等开\r\n");
        // The record covers 1001-1002, but with the period count now 1 its line shows only its
        // first issue.
        QTest::newRow("current period count decides the span")
            << single << 1 << 1
            << QList<ForecastRecord> {record("1001", "1002", RecordState::pending, "07", "1001")}
            << QStringLiteral("1001期 前5独胆【07】 等开\r\n");
        // In layout 2 the lines carry no forecast. The pending record's forecast is printed once,
        // after two empty lines, with a leading space.
        QTest::newRow("forecast once below the lines")
            << QStringLiteral("冠军5胆3期") << 2 << 3
            << QList<ForecastRecord> {record("101", "103", RecordState::hit, "01 02 05 08 10", "102"),
                   record("103", "105", RecordState::pending, "02 03 04 05 06", "")}
            << QStringLiteral("101→103期 冠军5胆3期 102期→中\r\n"
                              "103→105期 冠军5胆3期 等开\r\n"
                              "\r\n\r\n 02 03 04 05 06\r\n");
        // With no records the text is empty in either layout, with no blank lines or footer.
        QTest::newRow("no records") << single << 1 << 1 << QList<ForecastRecord> {} << QString();
        QTest::newRow("no records, layout 2") << single << 2 << 1 << QList<ForecastRecord> {} << QString();
    }
    void planText()
    {
        QFETCH(QString, name);
        QFETCH(qint32, layout);
        QFETCH(qint32, periods);
        QFETCH(QList<ForecastRecord>, records);
        QFETCH(QString, text);
        PlanEntry entry;
        entry.name = name;
        entry.layout = layout;
        entry.periods = periods;
        entry.records = records;
        QCOMPARE(PlanEngine::renderPlan(entry).toUtf8(), text.toUtf8());
    }

    // The engine keeps the text of decided records between draws; whatever happens to the plans, what it
    // returns must be the full rendering.
    void keptTextMatchesRendering()
    {
        Rig rig;
        QVERIFY(rig.engine.addPlan(QStringLiteral("前5独胆"), QStringLiteral("前5独胆"), 2));
        QVERIFY(rig.engine.addPlan(QStringLiteral("冠军5胆"), QStringLiteral("冠军5胆"), 3));
        QVERIFY(rig.engine.addPlan(QStringLiteral("前3名2*3注"), QStringLiteral("前3名2*3注"), 1));
        QVERIFY(rig.engine.addPlan(QStringLiteral("冠亚和值大小"), QStringLiteral("冠亚和值大小"), 1));
        // A fixed source seed makes the run repeatable. next is drawn one issue ahead so each draw
        // can be given the numbers that follow it.
        QRandomGenerator source(7);
        QString next = randomDraw(source);
        for (int issue = 1; issue <= 600; ++issue) {
            const QString numbers = next;
            next = randomDraw(source);
            if (issue == 150)
                rig.engine.setRecordLimit(20);
            if (issue == 300) {
                rig.engine.setRecordLimit(0);
                rig.engine.setPlanPeriods(1, QString(), false);
            }
            if (issue == 400)
                rig.engine.setPlanPeriods(3, QStringLiteral("冠军5胆"), true);
            if (issue == 450)
                rig.engine.clearRecords();
            rig.engine.setRestartAfterMisses(issue % 200 < 100);
            QVERIFY(rig.engine.processDraw(QString::number(issue), numbers, issue % 97 == 0 ? 0 : issue * 31,
                issue % 3 == 0 ? QString() : next));
            for (qint32 i = 1; i <= rig.engine.entryCount(); ++i) {
                const PlanEntry &entry = rig.engine.entryAt(i);
                QCOMPARE(rig.engine.planTextAt(i), PlanEngine::renderPlan(entry));
                QCOMPARE(rig.engine.statistics(entry.name), countedStatistics(entry));
            }
        }
        // A name no plan has gives default, all-zero statistics.
        QCOMPARE(rig.engine.statistics(QStringLiteral("none")), PlanStatistics {});
    }

    // During a replay the first check of each steered forecast comes out as wanted: each candidate of
    // 前5独胆 hits with probability 1/2 and there are ten of them. The wish is known here except when the
    // generator draws exactly the target (one chance in 101).
    void steeredForecastsComeOutAsWanted_data()
    {
        QTest::addColumn<qint32>("targetRate");
        QTest::newRow("rate 100") << 100;
        QTest::newRow("rate 0") << 0;
    }
    void steeredForecastsComeOutAsWanted()
    {
        QFETCH(qint32, targetRate);
        Rig rig(123456);
        QVERIFY(rig.engine.addPlan(QStringLiteral("前5独胆"), QStringLiteral("前5独胆"), 1));
        rig.engine.setRestartAfterMisses(false);
        rig.engine.setTargetRate(targetRate);
        QRandomGenerator source(11);
        QStringList draws;
        // 3001 draws are made so that draws[i + 1] exists for the last issue processed, i = 2999.
        for (int i = 0; i <= 3000; ++i)
            draws.append(randomDraw(source));
        for (int i = 0; i < 3000; ++i)
            QVERIFY(rig.engine.processDraw(QString::number(5000 + i), draws[i], 1 + i * 7919, draws[i + 1]));

        const auto [asWanted, steered] = steeredAsWanted(rig.engine.entryAt(1).records, targetRate);
        QCOMPARE(steered, 2999);
        // Integer arithmetic: 2999·97/100 = 2909, so at least 2909 of the 2999 steered forecasts
        // must come out as wanted.
        QVERIFY2(asWanted >= steered * 97 / 100,
            qPrintable(QStringLiteral("%1 of %2").arg(asWanted).arg(steered)));
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPlanEngine)
#include "tst_plan_engine.moc"
