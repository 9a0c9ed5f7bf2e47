// Several plans followed in the window: chosen from their parts, kept in the settings file, each shown
// on its own tab exactly as marovane-plan prints it for the same draws.
#include "PlanGoldens.h"
#include "ServiceWindowRig.h"
#include "ToolRun.h"

#include "DrawStore.h"
#include "plan/PlanBoard.h"
#include "ui/DesktopNotifier.h"
#include "ui/MainWindow.h"
#include "ui/PlanChooser.h"
#include "ui/PlanEditBox.h"
#include "ui/StreakStrip.h"
#include "ui/TrayNotifier.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>

#include <memory>

using namespace marovane;

Q_DECLARE_METATYPE(QList<FollowedPlan>)
Q_DECLARE_METATYPE(marovane::test::GoldenPlans)

namespace {

// The plans' texts as the plan tool prints several plans: a line [NAME], the text, an empty line between.
QStringList planBlocks(const QByteArray &printed)
{
    QStringList texts;
    static const QRegularExpression block(QStringLiteral("\\[(.+?)\\]\\n(.*?彩票有风险，投注需谨慎！)\\n"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(QString::fromUtf8(printed)); it.hasNext();)
        texts.append(it.next().captured(2));
    return texts;
}

// The local service and the client, the uptime fixed so that the plan tool and the golden texts can
// be given the same.
struct Rig : test::ServiceWindowRig
{
    Rig()
    {
        seams.clock.uptimeFollowsTime = false;
        seams.clock.uptimeMs = test::goldenUptime;
    }

    // The service with a history file's draws as its only ones (newest first in the file), the
    // newest at the last whole minute, so that none falls due while the test runs.
    bool startServiceWith(const QString &historyFixture)
    {
        const ServiceOptions options = localServiceOptions(serviceDir);
        const QList<test::model::Draw> draws
            = test::model::historyDraws(test::readBytes(test::fixture(historyFixture)));
        {
            DrawStore store;
            if (!store.open(options.databaseFile))
                return false;
            const bool stored = store.append([&](const std::optional<StoredDraw> &) {
                QList<StoredDraw> made;
                for (qsizetype i = draws.size() - 1; i >= 0; --i) {
                    StoredDraw draw;
                    draw.recordId = i + 1;
                    draw.issue = draws.at(i).issue.toLongLong();
                    draw.scheduledAt = clock.seconds / 60 * 60 - i * options.interval;
                    draw.drawTime = DrawSchedule::localTimeText(draw.scheduledAt);
                    draw.numbers = draws.at(i).numbers;
                    draw.seed = draws.at(i).seed;
                    made.append(draw);
                }
                return made;
            });
            if (!stored)
                return false;
        }
        return startService(options);
    }

    MainWindow *window() const { return app->mainWindow(); }
    QString planText() const { return window()->planBox()->toPlainText(); }

    // What marovane-plan prints for each plan, following the same plans from the same service.
    QStringList toolTexts(const QList<FollowedPlan> &plans) const
    {
        QStringList arguments {"--uptime", QString::number(test::goldenUptime), "--service",
            serviceUrl(QStringLiteral("/appinit.php"))};
        for (const FollowedPlan &plan : plans)
            arguments << "--plan" << plan.name << "--periods" << QString::number(plan.periods);
        const test::Run run = test::runProgram(QStringLiteral(MAROVANE_PLAN_TOOL), arguments);
        if (run.exitCode != 0)
            return {QString::fromUtf8(run.err)};
        // One plan is printed as it stands.
        if (plans.size() == 1)
            return {QString::fromUtf8(run.out.chopped(1))};
        return planBlocks(run.out);
    }

    // Every tab's plan text is `expected`'s, and the combo box shows the tab's period count.
    void compareTabs(const QList<FollowedPlan> &plans, const QStringList &expected) const
    {
        QTabBar *tabs = window()->planTabs();
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->count(), plans.size());
        QCOMPARE(expected.size(), plans.size());
        const int shown = tabs->currentIndex();
        for (int i = 0; i < plans.size(); ++i) {
            tabs->setCurrentIndex(i);
            QCOMPARE(tabs->tabText(i), plans.at(i).name);
            QCOMPARE(planText(), expected.at(i));
            QCOMPARE(window()->periodCombo()->currentText(), QString::number(plans.at(i).periods));
            QCOMPARE(app->formulaPeriodCount(), plans.at(i).periods);
            // The strip agrees with the outcomes the text shows.
            const PlanStreaks streaks = window()->streakStrip()->streaks();
            QCOMPARE(streaks.hits, int(planText().count(QStringLiteral("期→中\n"))));
            QCOMPARE(streaks.misses, int(planText().count(QStringLiteral("期→无\n"))));
        }
        tabs->setCurrentIndex(shown);
    }
    void compareTabsWithTool(const QList<FollowedPlan> &plans) const { compareTabs(plans, toolTexts(plans)); }
};

class RecordingNotifier final : public DesktopNotifier
{
public:
    bool isAvailable() const override { return true; }
    void notify(const QString &, const QString &body) override { bodies.append(body); }
    QStringList bodies;
};

QString settingsValue(const QList<FollowedPlan> &plans)
{
    return QStringLiteral("[Marovane]\r\n跟随计划=") + PlanChoice::settingsText(plans)
        + QStringLiteral("\r\n");
}

} // namespace

class TestGuiPlans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }

    // The period switch on one of several plans, over a fixed history: that plan takes the count,
    // the others keep theirs, and every tab then shows the golden text, which the test's own model
    // of the plan rules confirms (tst_plan_tool).
    void periodSwitchOnOnePlan_data()
    {
        QTest::addColumn<test::GoldenPlans>("golden");
        QTest::newRow("two plans") << test::goldenTwo;
        QTest::newRow("four plans") << test::goldenFour;
    }
    void periodSwitchOnOnePlan()
    {
        QFETCH(test::GoldenPlans, golden);
        QList<FollowedPlan> plans;
        for (const auto &[name, periods] : golden.plans)
            plans.append({name, periods});
        QList<FollowedPlan> before = plans;
        before[golden.switched].periods = golden.countBefore;
        Rig rig;
        QVERIFY(rig.startServiceWith(QStringLiteral("plan-history-50.txt")));
        QVERIFY(rig.writeSettings(settingsValue(before)));
        QVERIFY(rig.startClient());
        QCOMPARE(rig.app->session().board().followed(), before);

        rig.window()->planTabs()->setCurrentIndex(golden.switched);
        rig.window()->periodCombo()->setCurrentText(QString::number(plans.at(golden.switched).periods));
        QTest::mouseClick(
            rig.window()->findChild<QPushButton *>(QStringLiteral("超级按钮_期数切换")), Qt::LeftButton);
        QCOMPARE(rig.app->session().board().followed(), plans);
        QVERIFY(rig.settingsText().contains(QStringLiteral("跟随计划=") + PlanChoice::settingsText(plans)));
        QCOMPARE(rig.window()->planTabs()->currentIndex(), golden.switched);
        rig.compareTabs(plans, planBlocks(test::readBytes(test::fixture(golden.file))));
    }

    // Plans of every kind from a GBK settings file: each tab shows what the plan tool prints.
    void tabsMatchTheTool_data()
    {
        QTest::addColumn<QList<FollowedPlan>>("plans");
        QTest::newRow("every kind") << QList<FollowedPlan> {{"冠军5胆", 1}, {"前3名5*5*5注", 2},
            {"4号车位置", 3}, {"亚军单双", 1}, {"10号大小", 2}, {"冠亚和值单双", 3}, {"冠亚和值大小", 1},
            {"前5独胆", 2}};
        QTest::newRow("one other plan") << QList<FollowedPlan> {{"季军10胆", 2}};
    }
    void tabsMatchTheTool()
    {
        QFETCH(QList<FollowedPlan>, plans);
        Rig rig;
        QVERIFY(rig.startService());
        QVERIFY(rig.writeSettings(settingsValue(plans)));
        QVERIFY(rig.startClient());
        rig.compareTabsWithTool(plans);
        QVERIFY(rig.window()->streakStrip()->isVisible());
        QCOMPARE(rig.window()->planBox()->height(), 365);
    }

    // The default: no tab, no strip, the box as it always was, nothing written.
    void defaultPlanAlone()
    {
        Rig rig;
        QVERIFY(rig.startService());
        QVERIFY(rig.startClient());
        QVERIFY(!rig.window()->planTabs()->isVisible());
        QVERIFY(!rig.window()->streakStrip()->isVisible());
        QCOMPARE(rig.window()->planBox()->geometry(), QRect(5, 222, 530, 395));
        QVERIFY(rig.planText().contains(QStringLiteral("前5独胆【")));
        QVERIFY(!QFile::exists(rig.settingsPath()));
    }

    // Plans chosen through the window's chooser from their parts; kept across a restart; the period
    // switch applies to the shown plan only.
    void chooseSwitchAndRestart()
    {
        Rig rig;
        QVERIFY(rig.startService());
        QVERIFY(rig.writeSettings(QStringLiteral("[Marovane]\r\n公式期数=2\r\n其他=保留\r\n")));
        QVERIFY(rig.startClient());
        QTest::mouseClick(rig.window()->choosePlansButton(), Qt::LeftButton);
        auto *chooser = rig.window()->findChild<PlanChooser *>(QStringLiteral("计划选择"));
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->list()->count(), 1);
        chooser->kindBox()->setCurrentIndex(PlanChooser::single);
        QVERIFY(!chooser->addButton()->isEnabled()); // 前5独胆 is followed already

        chooser->kindBox()->setCurrentIndex(PlanChooser::placePicks);
        chooser->placeBox()->setCurrentIndex(1); // 亚
        chooser->numberBox()->setValue(3);
        QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
        chooser->kindBox()->setCurrentIndex(PlanChooser::placeWord);
        chooser->placeBox()->setCurrentText(QStringLiteral("7号"));
        chooser->wordBox()->setCurrentIndex(1); // 大小
        QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
        chooser->kindBox()->setCurrentIndex(PlanChooser::topCombo);
        chooser->numberBox()->setValue(4);
        chooser->groupBox()->setValue(6);
        QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
        chooser->kindBox()->setCurrentIndex(PlanChooser::sumWord);
        QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
        // The last one added goes again.
        chooser->list()->setCurrentRow(4);
        QTest::mouseClick(chooser->removeButton(), Qt::LeftButton);
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
        QTRY_VERIFY(rig.window()->planTabs()->isVisible());

        QList<FollowedPlan> plans {{"前5独胆", 2}, {"亚军3胆", 2}, {"7号大小", 2}, {"前4名6*6*6*6注", 2}};
        QCOMPARE(rig.app->session().board().followed(), plans);
        QCOMPARE(rig.settingsText(),
            QStringLiteral("[Marovane]\r\n公式期数=2\r\n其他=保留\r\n跟随计划=前5独胆:2,亚军3胆:2,7号大小:2,"
                           "前4名6*6*6*6注:2\r\n"));
        rig.compareTabsWithTool(plans);

        // 切换 on the second tab: that plan takes the count, the others keep theirs.
        rig.window()->planTabs()->setCurrentIndex(1);
        rig.window()->periodCombo()->setCurrentIndex(0);
        QTest::mouseClick(
            rig.window()->findChild<QPushButton *>(QStringLiteral("超级按钮_期数切换")), Qt::LeftButton);
        plans[1].periods = 1;
        QCOMPARE(rig.app->session().board().followed(), plans);
        QVERIFY(rig.settingsText().contains(QStringLiteral("跟随计划=前5独胆:2,亚军3胆:1,7号大小:2,")));
        QVERIFY(rig.settingsText().contains(QStringLiteral("公式期数=2\r\n")));
        QVERIFY(rig.planText().contains(QRegularExpression(QStringLiteral("^\\d+期 亚军3胆 "))));
        // 复制 copies the shown plan.
        QTest::mouseClick(
            rig.window()->findChild<QPushButton *>(QStringLiteral("超级按钮_复制")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), rig.planText());

        QVERIFY(rig.startClient());
        QCOMPARE(rig.app->session().board().followed(), plans);
        rig.compareTabsWithTool(plans);

        // Back to the default plan alone: its count is 公式期数 again, and the tabs go.
        rig.app->followPlans({{"前5独胆", 1}});
        QVERIFY(!rig.window()->planTabs()->isVisible());
        QVERIFY(rig.settingsText().contains(QStringLiteral("公式期数=1\r\n")));
        QVERIFY(rig.startClient());
        QVERIFY(!rig.window()->planTabs()->isVisible());
        QCOMPARE(rig.app->formulaPeriodCount(), 1);
    }

    // A new draw while the window is out of sight: every plan moves, and the notification names the
    // outcome of each of the first five.
    void newDrawNotifiesEveryPlan()
    {
        const QList<FollowedPlan> plans {{"冠军5胆", 1}, {"前3名5*5*5注", 2}, {"4号车位置", 3},
            {"亚军单双", 1}, {"10号大小", 2}, {"冠亚和值单双", 3}, {"前5独胆", 2}};
        Rig rig;
        RecordingNotifier notifier;
        QVERIFY(rig.startService());
        QVERIFY(rig.writeSettings(settingsValue(plans)));
        QVERIFY(rig.startClient(&notifier));
        rig.window()->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window()->isMinimized(), 5000);

        const StoredDraw next = rig.service->schedule().upcoming();
        rig.seams.clock.seconds = next.scheduledAt + 7;
        QVERIFY(actOnce(*rig.app));
        const StoredDraw draw = *rig.service->schedule().latest();
        QCOMPARE(draw.issue, next.issue);
        const QString issue = QString::number(draw.issue);

        QStringList lines;
        for (int i = 0; i < plans.size(); ++i) {
            const QString text = rig.app->session().engine().planText(plans.at(i).name);
            // Every plan has checked the new draw: the forecast it decided, or the one still waiting.
            const QList<ForecastRecord> &records = rig.app->session().engine().entryAt(i + 1).records;
            QVERIFY(
                records.last().checkedIssue == issue || records.at(records.size() - 2).checkedIssue == issue);
            if (i < TrayNotifier::mostNamed)
                lines << plans.at(i).name + u' ' + TrayNotifier::latestOutcome(text, issue);
        }
        lines << QStringLiteral("另有2个计划");
        QCOMPARE(notifier.bodies.size(), 1);
        QCOMPARE(notifier.bodies.first(),
            QString(draw.numbers).replace(u',', u' ') + QStringLiteral("\n计划：") + lines.join(u'\n'));
    }

    // The notification names each followed plan's outcome, the rest counted past five.
    void outcomes_data()
    {
        QTest::addColumn<int>("plans");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << 2 << "P1 1000101期→中\nP2 1000101期→中";
        QTest::newRow("seven") << 7
                               << "P1 1000101期→中\nP2 1000101期→中\nP3 1000101期→中\nP4 1000101期→中\n"
                                  "P5 1000101期→中\n另有2个计划";
    }
    void outcomes()
    {
        QFETCH(int, plans);
        QList<QPair<QString, QString>> texts;
        for (int i = 1; i <= plans; ++i)
            texts.append({QStringLiteral("P%1").arg(i),
                QStringLiteral("1000101期 P【01】 1000101期→中\r\n1000102期 P【02】 等开\r\n")});
        QTEST(TrayNotifier::outcomes(texts, QStringLiteral("1000101")), "expected");
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiPlans)
#include "tst_gui_plans.moc"
