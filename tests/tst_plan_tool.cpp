// End-to-end tests of marovane-plan on the fixture histories.

#include "PlanGoldens.h"
#include "PlanTestSupport.h"
#include "ToolRun.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanChoice.h"
#include "plan/PlanDescription.h"
#include "plan/PlanEngine.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"
#include "rules/RulePrototypes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace marovane;
using namespace marovane::test;

namespace {

// MAROVANE_PLAN_TOOL is a compile-time string with the path of the tool program. The returned Run
// carries its exit code, standard output and standard error.
Run runTool(const QStringList &arguments)
{
    return runProgram(QStringLiteral(MAROVANE_PLAN_TOOL), arguments);
}

QByteArray readFixture(const QString &name)
{
    return readBytes(fixture(name));
}

// A history line is split on "|+|" and only its first five fields are kept. Carriage returns are
// removed, lines that are blank after trimming are skipped, and rows counts only the lines kept.
TextTable historyTable(const QString &history)
{
    TextTable table;
    table.columns = 5;
    for (QString line : QString::fromUtf8(readFixture(history)).split(u'\n')) {
        line.remove(u'\r');
        if (line.trimmed().isEmpty())
            continue;
        table.cells += line.split(QStringLiteral("|+|")).mid(0, 5);
        ++table.rows;
    }
    return table;
}

// Turns CRLF into LF and adds a final newline, as the tool prints: "a\r\nb" becomes "a\nb\n".
QByteArray toolLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8() + '\n';
}

// What the client's start-up writes into the plan edit box for this history, built here from the
// library pieces, with the tool's line ends.
QByteArray startUpText(const QString &history, const QString &planName, const QString &title, qint32 periods,
    qint32 targetRate, qint32 uptime)
{
    // The order follows start-up: the board gets its box and title, the engine gets the plan, the
    // history is loaded up to PlanBoard::replayDepth, and only then is the replay run with the
    // period count.
    PlanPieces rig(uptime);
    rig.board.setup(&rig.box, title);
    setUpPlan(rig.engine, {planName, title, periods, targetRate});
    rig.history.replaceFromTable(historyTable(history), PlanBoard::replayDepth);
    rig.board.replay(periods);
    return toolLines(rig.box.content());
}

// The same with several plans followed, shown one after the other as the window's tabs show them.
QList<QByteArray> startUpTexts(const QString &history, const QList<FollowedPlan> &plans, qint32 uptime)
{
    // Each plan's name also serves as its title. The replay takes the first plan's count, and
    // showPlan(i) switches the box to plan i before its text is read.
    PlanPieces rig(uptime);
    rig.board.setup(&rig.box, PlanDescription::defaultName());
    QList<PlanSetup> setups;
    for (const FollowedPlan &plan : plans)
        setups.append({plan.name, plan.name, plan.periods});
    setUpPlans(rig.engine, setups);
    rig.board.follow(plans);
    rig.history.replaceFromTable(historyTable(history), PlanBoard::replayDepth);
    rig.board.replay(plans.first().periods);
    QList<QByteArray> texts;
    for (int i = 0; i < plans.size(); ++i) {
        rig.board.showPlan(i);
        texts.append(toolLines(rig.box.content()));
    }
    return texts;
}

} // namespace

class TestPlanTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every plan kind is run against the full history, with the period count cycling 1, 2, 3, 1
    // through periods % 3 + 1. Extra rows cover the rate bounds 0 and 100, a history with gaps and
    // blank lines, an uptime near the 32-bit limit, and zero uptime.
    void replaysLikeStartUp_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("planName");
        QTest::addColumn<qint32>("periods");
        QTest::addColumn<qint32>("targetRate");
        QTest::addColumn<qint32>("uptime");

        const QString full = QStringLiteral("plan-history-50.txt");
        const QString gaps = QStringLiteral("plan-history-short.txt");
        const QStringList names {"前5独胆", "冠军5胆", "季军2胆3期", "前3名5*5*5注", "4号车位置", "亚军单双",
            "10号大小", "冠亚和值单双", "冠亚和值大小"};
        qint32 periods = 1;
        for (const QString &name : names) {
            QTest::addRow("%s, %d periods", qPrintable(name), periods)
                << full << name << periods << 80 << 123456;
            periods = periods % 3 + 1;
        }
        QTest::newRow("rate 0") << full << "前5独胆" << 2 << 0 << 5000;
        QTest::newRow("rate 100") << full << "前5独胆" << 1 << 100 << 5000;
        QTest::newRow("gaps, blank lines, zero seed") << gaps << "前5独胆" << 3 << 80 << 777;
        QTest::newRow("combination over gaps") << gaps << "前2名3*4注" << 2 << 100 << 777;
        QTest::newRow("large uptime") << full << "前5独胆" << 3 << 80 << 2147483000;
        QTest::newRow("zero uptime") << gaps << "冠军3胆" << 1 << 80 << 0;
    }
    // The tool's output must equal, byte for byte, the text built from the library pieces by
    // startUpText, with exit code 0 and nothing on standard error.
    void replaysLikeStartUp()
    {
        QFETCH(QString, history);
        QFETCH(QString, planName);
        QFETCH(qint32, periods);
        QFETCH(qint32, targetRate);
        QFETCH(qint32, uptime);
        const Run run = runTool({"--plan", planName, "--periods", QString::number(periods), "--target-rate",
            QString::number(targetRate), "--uptime", QString::number(uptime), fixture(history)});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());
        QCOMPARE(run.out, startUpText(history, planName, planName, periods, targetRate, uptime));
    }

    // Golden texts: one plan of each layout, and two and four plans of different kinds, each with its
    // own period count, over fixed histories and a fixed uptime. The tool prints them byte for byte;
    // the window test compares its tabs with them too.
    void goldenTextsFollowTheRules_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<model::FollowedCounts>("plans");
        QTest::addColumn<qint32>("uptime");
        QTest::addColumn<QString>("golden");
        QTest::newRow("前5独胆, default count")
            << "plan-history-50.txt" << model::FollowedCounts {{"前5独胆", 3}} << 123456
            << "plan-expected-single.txt";
        QTest::newRow("冠军5胆, one period, wrapped uptime")
            << "plan-history-short.txt" << model::FollowedCounts {{"冠军5胆", 1}} << -1
            << "plan-expected-picks.txt";
        for (const GoldenPlans &golden : {goldenTwo, goldenFour}) {
            QTest::addRow("%d plans", int(golden.plans.size()))
                << "plan-history-50.txt" << golden.plans << goldenUptime << golden.file;
        }
    }
    // The golden texts are what the rules give, worked out by the test's own small model of them.
    void goldenTextsFollowTheRules()
    {
        QFETCH(QString, history);
        QFETCH(model::FollowedCounts, plans);
        QFETCH(qint32, uptime);
        QFETCH(QString, golden);
        const QStringList texts
            = model::startUpTexts(model::historyDraws(readFixture(history)), plans, uptime);
        QCOMPARE(texts.size(), plans.size());
        QByteArray expected;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (plans.size() > 1)
                expected += (i > 0 ? "\n[" : "[") + plans.at(i).first.toUtf8() + "]\n";
            expected += toolLines(texts.at(i));
        }
        QCOMPARE(expected, readFixture(golden));
    }
    // The window's period switch replays on the generator as the plans' last live forecasts left it,
    // not from a fresh one; for the golden plans the model shows that this comes out as a fresh start
    // with the new counts, so the window test compares its tabs after the switch with the same texts.
    void goldenTextsAfterTheSwitch()
    {
        const QList<model::Draw> history = model::historyDraws(readFixture("plan-history-50.txt"));
        for (const GoldenPlans &golden : {goldenTwo, goldenFour}) {
            model::Board board;
            QList<qint32> before;
            QList<qint32> after;
            for (const auto &[name, periods] : golden.plans) {
                board.plans.append(*model::Plan::named(name, periods));
                before.append(periods);
                after.append(periods);
            }
            before[golden.switched] = golden.countBefore;
            board.replay(history, before, goldenUptime);
            board.replay(history, after, goldenUptime);
            QStringList texts;
            for (const model::Plan &plan : std::as_const(board.plans))
                texts.append(plan.boxText());
            QCOMPARE(texts, model::startUpTexts(history, golden.plans, goldenUptime));
        }
    }
    // The same rows as the model test, so the tool is checked against the same golden files.
    void toolPrintsGoldenTexts_data() { goldenTextsFollowTheRules_data(); }
    // The tool is run with the same history, plans and uptime as the model, and its output must be
    // the golden file's bytes exactly.
    void toolPrintsGoldenTexts()
    {
        QFETCH(QString, history);
        QFETCH(model::FollowedCounts, plans);
        QFETCH(qint32, uptime);
        QFETCH(QString, golden);
        // The uptime as the system gives it, an unsigned count of milliseconds, where it wraps.
        QStringList arguments {"--uptime", QString::number(quint32(uptime)), fixture(history)};
        for (const auto &[name, periods] : plans) {
            arguments << "--plan" << name;
            // One plan with the default count is left to the tool's default.
            if (plans.size() > 1 || periods != 3)
                arguments << "--periods" << QString::number(periods);
        }
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());
        QCOMPARE(run.out, readFixture(golden));
    }

    // Several plans: each printed as the window shows it, under its name, in the order given.
    void severalPlans_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint32>>("periods");
        const QString full = QStringLiteral("plan-history-50.txt");
        QTest::newRow("every kind, one count") << full
                                               << QStringList {"冠军5胆", "前3名5*5*5注", "4号车位置",
                                                      "亚军单双", "10号大小", "冠亚和值大小", "前5独胆"}
                                               << QList<qint32> {2};
        QTest::newRow("a count each")
            << full << QStringList {"前5独胆", "季军3胆", "冠亚和值单双"} << QList<qint32> {1, 3, 2};
        QTest::newRow("over gaps") << QStringLiteral("plan-history-short.txt")
                                   << QStringList {"3号单双", "前2名3*4注"} << QList<qint32> {3, 1};
    }
    // All --plan options come first, then the --periods options. The expected output joins the
    // library texts under "[name]" headers with a blank line between plans, built with the same
    // uptime of 424242.
    void severalPlans()
    {
        QFETCH(QString, history);
        QFETCH(QStringList, names);
        QFETCH(QList<qint32>, periods);
        QStringList arguments {"--uptime", "424242", fixture(history)};
        QList<FollowedPlan> plans;
        for (qsizetype i = 0; i < names.size(); ++i) {
            arguments << "--plan" << names.at(i);
            plans.append({names.at(i), periods.size() == 1 ? periods.first() : periods.at(i)});
        }
        for (const qint32 count : periods)
            arguments << "--periods" << QString::number(count);
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());

        QByteArray expected;
        const QList<QByteArray> texts = startUpTexts(history, plans, 424242);
        for (qsizetype i = 0; i < texts.size(); ++i)
            expected += (i > 0 ? "\n[" : "[") + names.at(i).toUtf8() + "]\n" + texts.at(i);
        QCOMPARE(run.out, expected);
    }

    // In the first run the lines of the picks plan show the title in place of the plan name. In
    // the second, the single-number plan keeps its own name, so nothing is found under the title
    // and only the empty statistics footer is printed.
    void title()
    {
        // The board shows the plan it finds under the title; the single-number plan keeps its own name.
        Run run = runTool(
            {"--plan", "冠军5胆", "--title", "我的计划", "--uptime", "9", fixture("plan-history-50.txt")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("期 我的计划 ").toUtf8()));
        run = runTool(
            {"--plan", "前5独胆", "--title", "我的计划", "--uptime", "9", fixture("plan-history-50.txt")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
            QStringLiteral("\n\n当前计划统计：总计0期，中0期，挂0期，中奖率为0%\n彩票有风险，投注需谨慎！\n")
                .toUtf8());
    }

    // Without --uptime the forecasts depend on the machine's uptime, so only the fixed footer and
    // the absence of carriage returns are checked.
    void realUptime()
    {
        const Run run = runTool({"--plan", "前5独胆", fixture("plan-history-50.txt")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.endsWith(QStringLiteral("%\n彩票有风险，投注需谨慎！\n").toUtf8()));
        QVERIFY(!run.out.contains('\r'));
    }

    // Each row gives the arguments of one refused run and a piece of text its error message must
    // contain.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString history = fixture("plan-history-50.txt");
        QTest::newRow("unknown plan") << QStringList {"--plan", "后5独胆", history} << "no rule accepts";
        QTest::newRow("plan that cannot be forecast")
            << QStringList {"--plan", "11号单双", history} << "no rule accepts";
        QTest::newRow("missing file")
            << QStringList {"--plan", "前5独胆", fixture("no-such-file.txt")} << "cannot read";
        QTest::newRow("not a history")
            << QStringList {"--plan", "前5独胆", fixture("plan-expected-single.txt")} << "line 1";
        QTest::newRow("no plan") << QStringList {history} << "--plan";
        QTest::newRow("no file") << QStringList {"--plan", "前5独胆"} << "HISTORY_FILE";
        QTest::newRow("two files") << QStringList {"--plan", "前5独胆", history, history} << "HISTORY_FILE";
        QTest::newRow("unknown option")
            << QStringList {"--plan", "前5独胆", "--speed", "3", history} << "speed";
        QTest::newRow("periods 0") << QStringList {"--plan", "前5独胆", "--periods", "0", history}
                                   << "--periods";
        QTest::newRow("rate not a number")
            << QStringList {"--plan", "前5独胆", "--target-rate", "80%", history} << "--target-rate";
        QTest::newRow("uptime not a number")
            << QStringList {"--plan", "前5独胆", "--uptime", "soon", history} << "--uptime";
        QTest::newRow("value missing") << QStringList {"--plan"} << "plan";
        QTest::newRow("a plan twice") << QStringList {"--plan", "冠军5胆", "--plan", "前5独胆", "--plan",
            "冠军5胆", history} << "only once";
        QTest::newRow("second plan refused")
            << QStringList {"--plan", "冠军5胆", "--plan", "11号单双", history} << "11号单双";
        QTest::newRow("title with several plans")
            << QStringList {"--plan", "冠军5胆", "--plan", "前5独胆", "--title", "T", history} << "--title";
        QTest::newRow("periods neither once nor per plan") << QStringList {"--plan", "冠军5胆", "--plan",
            "前5独胆", "--plan", "亚军单双", "--periods", "1", "--periods", "2", history}
                                                           << "--periods";
        QTest::newRow("archive without a step") << QStringList {"--archive", "a.sqlite"} << "--archive needs";
        QTest::newRow("archive with a plan") << QStringList {"--archive", "a.sqlite", "--plan", "前5独胆",
            "--export-draws", "d.csv"} << "--plan does not go with --archive";
        QTest::newRow("export without an archive")
            << QStringList {"--export-draws", "d.csv"} << "--archive FILE";
        QTest::newRow("last without trends")
            << QStringList {"--archive", "a.sqlite", "--export-draws", "d.csv", "--last", "5"} << "--last";
    }
    // A refusal exits with code 2, writes nothing to standard output and names the problem on
    // standard error.
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    }

    // The draw archive from the command line: a history and a CSV file imported, each draw once; the
    // draws and the record written as CSV; an archive that is a link or no archive refused, untouched.
    void archive()
    {
        QTemporaryDir folder;
        const QString archive = folder.filePath(QStringLiteral("draws.sqlite"));
        const QString draws = folder.filePath(QStringLiteral("draws.csv"));
        const QString record = folder.filePath(QStringLiteral("record.csv"));
        Run run = runTool({"--archive", archive, "--import-draws", fixture("plan-history-50.txt")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(": 50 added, 0 archived already"), run.out.constData());
        run = runTool({"--archive", archive, "--export-draws", draws, "--export-record", record});
        QCOMPARE(run.exitCode, 0);
        const QByteArray csv = readBytes(draws);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF期号,开奖时间,开奖时间(UTC),开奖号码,冠军,"));
        QCOMPARE(csv.count("\r\n"), 51);
        QVERIFY(readBytes(record).startsWith("\xEF\xBB\xBF计划,期数,预测,首期,末期"));
        const QString trends = folder.filePath(QStringLiteral("trends.csv"));
        const QString figures = folder.filePath(QStringLiteral("figures.csv"));
        run = runTool(
            {"--archive", archive, "--export-trends", trends, "--last", "20", "--export-figures", figures});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> trendLines = readBytes(trends).split('\n');
        // split('\n') gives one element more than the line ends: the header, 100 rows and the
        // empty piece after the last newline.
        QCOMPARE(trendLines.size(), 102); // the names, 100 rows, nothing after the last line end
        QVERIFY(trendLines.at(0).startsWith(
            "\xEF\xBB\xBF统计期数,首期,末期,名次,号码,出现次数,当前遗漏,最大遗漏"));
        QVERIFY(trendLines.at(1).startsWith("20,733431,733450,1,01,"));
        QVERIFY(readBytes(figures).startsWith("\xEF\xBB\xBF计划,期数,预测数,中,挂"));
        run = runTool({"--archive", archive, "--import-draws", draws});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(": 0 added, 50 archived already"), run.out.constData());

        // A symbolic link to a good archive is refused with code 2.
        const QString link = folder.filePath(QStringLiteral("link.sqlite"));
        QVERIFY(QFile::link(archive, link));
        run = runTool({"--archive", link, "--export-draws", draws});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("is no plain file"), run.err.constData());
        const QString text = folder.filePath(QStringLiteral("text.sqlite"));
        // A file that is not a database is refused with code 2. Its first bytes are still the same
        // afterwards, and no other file whose name starts with text.sqlite has appeared beside it.
        QVERIFY(writeBytes(text, "not a database, not at all; " + QByteArray(2000, 'x')));
        run = runTool({"--archive", text, "--import-draws", draws});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(readBytes(text).left(14), QByteArray("not a database"));
        QCOMPARE(QDir(folder.path()).entryList({"text.sqlite*"}, QDir::Files), QStringList {"text.sqlite"});
    }

    // --help succeeds with exit code 0 and prints the usage on standard output, naming the
    // HISTORY_FILE argument.
    void help()
    {
        const Run run = runTool({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Usage: marovane-plan --plan NAME"));
        QVERIFY(run.out.contains("HISTORY_FILE"));
    }
};

// Runs the tool tests without a GUI application; the .moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestPlanTool)
#include "tst_plan_tool.moc"
