#include "PlanTestSupport.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"
#include "rules/RulePrototypes.h"

#include <QRegularExpression>
#include <QTest>

using namespace marovane;
using namespace marovane::test;

namespace {

const QString tail = QStringLiteral("\r\n彩票有风险，投注需谨慎！");

// The objects of a running client that the board works with, set up as start-up sets them.
struct Rig : PlanPieces
{
    explicit Rig(qint32 uptime = 4321)
        : PlanPieces(uptime)
    {
        board.setup(&box, QStringLiteral("前5独胆"));
    }

    void addSinglePlan(qint32 periods)
    {
        QVERIFY(engine.addPlan(QStringLiteral("前5独胆"), QStringLiteral("前5独胆"), periods));
        engine.setRecordLimit(0);
        engine.setTargetRate(80);
        engine.setRestartAfterMisses(false);
    }

    QStringList planLines() const
    {
        const QString text = box.content();
        return text.left(text.lastIndexOf(QStringLiteral("\r\n\r\n当前计划统计")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

int seedOfIssue(int issue)
{
    return issue * 7 + 3;
}

// Follows `plans` as start-up does with several plans chosen, and replays a history of fifty draws.
void followAndReplay(Rig &rig, const QList<FollowedPlan> &plans)
{
    QList<PlanSetup> setups;
    for (const FollowedPlan &plan : plans)
        setups.append({plan.name, plan.name, plan.periods});
    QVERIFY(setUpPlans(rig.engine, setups));
    rig.board.follow(plans);
    rig.history.replaceFromTable(drawTable(50, 700, 6, seedOfIssue), 50);
    rig.board.replay(plans.first().periods);
}

// The spans of the plan lines of a box text: 1 for "A期", 2 or more for "A→B期".
QList<int> spanLengths(const QString &boxText)
{
    static const QRegularExpression span(
        QStringLiteral(R"(^(\d+)(?:→(\d+))?期 )"), QRegularExpression::MultilineOption);
    QList<int> lengths;
    for (auto it = span.globalMatch(boxText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        lengths.append(
            match.captured(2).isEmpty() ? 1 : match.captured(2).toInt() - match.captured(1).toInt() + 1);
    }
    return lengths;
}

// The streaks counted from the outcomes a box text shows, apart from the engine's records.
PlanStreaks streaksOfText(const QString &boxText)
{
    static const QRegularExpression outcome(QStringLiteral("(期→中|期→无)\r\n"));
    PlanStreaks streaks;
    for (auto it = outcome.globalMatch(boxText); it.hasNext();) {
        const bool hit = it.next().captured(1) == QStringLiteral("期→中");
        streaks.hits += hit ? 1 : 0;
        streaks.misses += hit ? 0 : 1;
        streaks.currentMisses = hit ? 0 : streaks.currentMisses + 1;
        streaks.longestMisses = qMax(streaks.longestMisses, streaks.currentMisses);
        streaks.recent.append(hit ? RecordState::hit : RecordState::missed);
    }
    streaks.recent = streaks.recent.mid(qMax(0, int(streaks.recent.size()) - PlanStreaks::recentCount));
    return streaks;
}

} // namespace

class TestPlanBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statistics_data()
    {
        QTest::addColumn<qint32>("total");
        QTest::addColumn<qint32>("hits");
        QTest::addColumn<qint32>("misses");
        QTest::addColumn<QString>("line");
        QTest::newRow("14 with 10 hits")
            << 14 << 10 << 3 << "当前计划统计：总计14期，中10期，挂3期，中奖率为71.43%";
        QTest::newRow("3 with 2 hits")
            << 3 << 2 << 0 << "当前计划统计：总计3期，中2期，挂0期，中奖率为66.67%";
        QTest::newRow("4 with 2 hits") << 4 << 2 << 1 << "当前计划统计：总计4期，中2期，挂1期，中奖率为50%";
        QTest::newRow("14 with 1 hit")
            << 14 << 1 << 12 << "当前计划统计：总计14期，中1期，挂12期，中奖率为7.14%";
        QTest::newRow("no hit") << 5 << 0 << 4 << "当前计划统计：总计5期，中0期，挂4期，中奖率为0%";
        QTest::newRow("no record") << 0 << 0 << 0 << "当前计划统计：总计0期，中0期，挂0期，中奖率为0%";
    }
    void statistics()
    {
        QFETCH(qint32, total);
        QFETCH(qint32, hits);
        QFETCH(qint32, misses);
        QFETCH(QString, line);
        QCOMPARE(PlanBoard::statisticsLine(total, hits, misses).toUtf8(), line.toUtf8());
    }

    // A new draw goes to the engine with the uptime as seed; the box gets plan text, statistics and the
    // warning, the caret goes to the end and pending events run.
    void newDrawRewritesTheBox()
    {
        Rig rig(1000);
        rig.addSinglePlan(1);
        DrawRecord draw;
        draw.issue = QStringLiteral("1001");
        draw.numbers = QStringLiteral("07,01,02,03,04,05,06,08,09,10");
        rig.board.onNewDraw(draw);

        // Both forecasts are live ones: 1001 + uptime + seed base of the name.
        RandomGenerator random;
        random.seed(1001 + 1000 + 10250073);
        const QString forecast = QStringLiteral("%1").arg(random.between(1, 10), 2, 10, QLatin1Char('0'));
        const bool hit = QStringLiteral("07,01,02,03,04").contains(forecast);
        const QString expected
            = QStringLiteral("1001期 前5独胆【%1】 1001期→%2\r\n1002期 前5独胆【%1】 等开\r\n\r\n\r\n")
                  .arg(forecast, hit ? QStringLiteral("中") : QStringLiteral("无"))
            + PlanBoard::statisticsLine(2, hit ? 1 : 0, hit ? 0 : 1) + tail;
        QCOMPARE(rig.box.content().toUtf8(), expected.toUtf8());
        QCOMPARE(rig.box.caret(), rig.box.content().size());
        QCOMPARE(rig.box.writes(), 1);

        // Nine numbers: no plan changes, the same text is written again.
        draw.issue = QStringLiteral("1002");
        draw.numbers = QStringLiteral("01,02,03,04,05,06,07,08,09");
        rig.board.onNewDraw(draw);
        QCOMPARE(rig.box.content().toUtf8(), expected.toUtf8());
        QCOMPARE(rig.box.writes(), 2);
    }

    void unknownTitleShowsEmptyPlan()
    {
        Rig rig;
        rig.addSinglePlan(1);
        rig.history.replaceFromTable(drawTable(50, 100, 1, seedOfIssue), 50);
        rig.board.setup(&rig.box, QStringLiteral("冠军5胆"));
        rig.board.replay(1);
        QCOMPARE(rig.box.content(),
            QStringLiteral("\r\n\r\n当前计划统计：总计0期，中0期，挂0期，中奖率为0%") + tail);
    }

    void replaySpans_data()
    {
        QTest::addColumn<qint32>("periods");
        QTest::addColumn<QString>("line");
        QTest::newRow("one issue") << 1 << "^\\d+期 前5独胆【\\d\\d】 (\\d+期→[中无]|等开)$";
        QTest::newRow("two issues") << 2 << "^\\d+→\\d+期 前5独胆【\\d\\d】 (\\d+期→[中无]|等开)$";
        QTest::newRow("three issues") << 3 << "^\\d+→\\d+期 前5独胆【\\d\\d】 (\\d+期→[中无]|等开)$";
    }
    void replaySpans()
    {
        QFETCH(qint32, periods);
        QFETCH(QString, line);
        Rig rig;
        rig.addSinglePlan(3);
        rig.history.replaceFromTable(drawTable(50, 100, 2, seedOfIssue), 50);
        rig.board.replay(periods);

        const PlanEntry &entry = rig.engine.entryAt(1);
        QCOMPARE(entry.periods, periods);
        const QStringList lines = rig.planLines();
        QCOMPARE(lines.size(), entry.recordCount());
        const QRegularExpression shape(line);
        for (const QString &text : lines)
            QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        // The first record covers the oldest issue; the last waits for the coming one.
        QVERIFY(lines.first().startsWith(QStringLiteral("100")));
        QVERIFY(lines.last().endsWith(QStringLiteral("等开")));
        QCOMPARE(entry.records.last().firstIssue.toInt() <= 150, true);

        const PlanStatistics statistics = rig.engine.statistics(QStringLiteral("前5独胆"));
        QCOMPARE(statistics.hits + statistics.misses, statistics.total - 1);
        QVERIFY(rig.box.content().endsWith(
            PlanBoard::statisticsLine(statistics.total, statistics.hits, statistics.misses) + tail));
        QCOMPARE(rig.box.writes(), 1);

        // A second replay starts over instead of adding to the records.
        rig.board.refetch(periods);
        QCOMPARE(rig.planLines().size(), rig.engine.entryAt(1).recordCount());
        QVERIFY(rig.engine.entryAt(1).recordCount() <= 51);
        QVERIFY(rig.planLines().first().startsWith(QStringLiteral("100")));
    }

    // The point of the replay: each rebuilt forecast's first check comes out as the steering wanted.
    void replaySteersTowardsTheRate()
    {
        Rig rig(98765);
        rig.addSinglePlan(1);
        rig.engine.setTargetRate(100);
        rig.history.replaceFromTable(drawTable(50, 3000, 3, seedOfIssue), 50);
        rig.board.replay(1);
        const QList<ForecastRecord> &records = rig.engine.entryAt(1).records;
        QCOMPARE(records.size(), 51);
        const auto [asWanted, steered] = steeredAsWanted(records, 100);
        QCOMPARE(steered, 49);
        QVERIFY2(asWanted >= 46, qPrintable(QString::number(asWanted)));
    }

    void shortHistory()
    {
        Rig rig;
        rig.addSinglePlan(1);
        // Thirty draws filled, twenty empty records after them; one draw without a seed.
        rig.history.replaceFromTable(
            drawTable(30, 200, 4, [](int issue) { return issue == 210 ? 0 : 5; }), 50);
        QCOMPARE(rig.history.size(), 50);
        rig.board.replay(1);
        const QStringList lines = rig.planLines();
        QVERIFY(lines.first().startsWith(QStringLiteral("200期")));
        QVERIFY(!rig.box.content().contains(QStringLiteral("210期→")));
    }

    void liveDrawWithoutUptime()
    {
        Rig rig(0);
        rig.addSinglePlan(1);
        rig.history.replaceFromTable(drawTable(50, 100, 5, seedOfIssue), 50);
        rig.board.replay(1);
        // A seed of 0 leaves the plans as the replay made them: the last forecast covers the newest issue.
        QVERIFY(rig.planLines().last().startsWith(QStringLiteral("149期 ")));
        QVERIFY(rig.planLines().last().endsWith(QStringLiteral("等开")));
    }

    void emptyHistory()
    {
        Rig rig;
        rig.addSinglePlan(1);
        rig.board.replay(2);
        QCOMPARE(rig.engine.entryAt(1).periods, 2);
        QCOMPARE(rig.box.content(),
            QStringLiteral("\r\n\r\n当前计划统计：总计0期，中0期，挂0期，中奖率为0%") + tail);
    }

    // Several plans: each keeps its own period count, the box shows the chosen one, a period switch
    // changes only the shown plan, and every plan's streaks agree with its text.
    void severalPlans()
    {
        Rig rig;
        int refreshes = 0;
        rig.board.setRefreshListener([&refreshes] { ++refreshes; });
        const QList<FollowedPlan> plans {
            {"冠军5胆", 1}, {"前5独胆", 2}, {"3号车位置", 3}, {"冠亚和值单双", 1}};
        followAndReplay(rig, plans);
        QCOMPARE(rig.board.followed(), plans);
        QCOMPARE(rig.box.content(), rig.board.boxText(0));
        QCOMPARE(refreshes, 1);
        for (int i = 0; i < plans.size(); ++i) {
            const QString text = rig.board.boxText(i);
            QVERIFY(text.contains(plans.at(i).name));
            QVERIFY(text.endsWith(tail));
            const QList<int> spans = spanLengths(text);
            QCOMPARE(spans.size(), rig.engine.entryAt(i + 1).recordCount());
            QVERIFY2(
                std::all_of(spans.cbegin(), spans.cend(), [&](int n) { return n == plans.at(i).periods; }),
                qPrintable(plans.at(i).name));
            const PlanStreaks streaks = rig.board.streaks(i);
            QCOMPARE(streaks, streaksOfText(text));
            QVERIFY(streaks.hits + streaks.misses >= 16); // fifty issues, at most three each
        }

        // A new draw moves every plan, whichever is shown.
        DrawRecord draw;
        draw.issue = QStringLiteral("750");
        draw.numbers = hitNumbers();
        rig.board.onNewDraw(draw);
        for (int i = 1; i <= plans.size(); ++i) {
            const QList<ForecastRecord> &records = rig.engine.entryAt(i).records;
            QVERIFY(records.last().state == RecordState::pending);
            QCOMPARE(records.at(records.size() - 2).checkedIssue, QStringLiteral("750"));
        }
        QCOMPARE(rig.box.content(), rig.board.boxText(0));

        rig.board.showPlan(2);
        QCOMPARE(rig.board.planTitle(), QStringLiteral("3号车位置"));
        QCOMPARE(rig.box.content(), rig.board.boxText(2));
        QCOMPARE(refreshes, 3);
        rig.board.showPlan(4); // no such plan
        QCOMPARE(rig.board.shownIndex(), 2);

        rig.board.replay(1);
        QList<FollowedPlan> switched = plans;
        switched[2].periods = 1;
        QCOMPARE(rig.board.followed(), switched);
        for (int i = 0; i < plans.size(); ++i)
            QCOMPARE(rig.engine.entryAt(i + 1).periods, switched.at(i).periods);
        QCOMPARE(rig.box.content(), rig.board.boxText(2));
    }

    // The plans share one generator: the same plans in the same order replay to the same texts, in
    // another order to other ones.
    void orderOfPlansCounts()
    {
        const QList<FollowedPlan> plans {{"前5独胆", 1}, {"冠军5胆", 1}, {"亚军单双", 1}};
        const QList<FollowedPlan> reversed(plans.crbegin(), plans.crend());
        const auto texts = [](const QList<FollowedPlan> &followed) {
            Rig rig;
            followAndReplay(rig, followed);
            QMap<QString, QString> byName;
            for (int i = 0; i < followed.size(); ++i)
                byName.insert(followed.at(i).name, rig.board.boxText(i));
            return byName;
        };
        QCOMPARE(texts(plans), texts(plans));
        QVERIFY(texts(plans) != texts(reversed));
    }

    void withoutSinkNothingIsWritten()
    {
        Rig rig;
        rig.addSinglePlan(1);
        rig.board.setup(nullptr, QStringLiteral("前5独胆"));
        rig.board.refresh();
        QCOMPARE(rig.box.writes(), 0);
        QCOMPARE(rig.board.planTitle(), QStringLiteral("前5独胆"));
    }
};

QTEST_GUILESS_MAIN(TestPlanBoard)
#include "tst_plan_board.moc"
