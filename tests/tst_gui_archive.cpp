// The client against the real local service, with its draw archive: the draws it sees archived once
// each, the forecasts its window shows before their draws recorded and decided as an independent count
// over the service's draws decides them, and restarts after a gap shorter and longer than the history.
#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "DrawSchedule.h"
#include "PlanService.h"
#include "app/ArchiveRecorder.h"
#include "archive/DrawArchive.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "ui/BarChart.h"
#include "ui/MainWindow.h"
#include "ui/StatisticsWindow.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>

using namespace marovane;

namespace {

// Draws fall on whole minutes; the clock starts 20 seconds after one.
qint64 startTime()
{
    return QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20;
}

struct Shown
{
    qint64 first = 0;
    qint64 last = 0;
    QString forecast;
};

// The service's draws and the client in one process, on one hand-moved clock.
struct Rig
{
    QTemporaryDir serviceDir;
    QTemporaryDir workDir;
    TestSeams seams {startTime()};
    QRandomGenerator random {28};
    std::unique_ptr<PlanService> service;
    std::unique_ptr<Application> app;

    bool startService()
    {
        service = std::make_unique<PlanService>(localServiceOptions(serviceDir), seams.clock, random);
        return service->start();
    }
    bool startClient()
    {
        app = std::make_unique<Application>(seams.environment(workDir.path(), service->baseUrl()));
        return QCoro::waitFor(app->start()) && app->archiveRecorder()->writer().waitForIdle(30000);
    }
    QString planText() const
    {
        return test::designControl<QPlainTextEdit>(app->mainWindow(), "编辑框_计划")->toPlainText();
    }
    // The forecast the window shows for the issues to come: its last line, while it waits.
    std::optional<Shown> pending() const
    {
        static const QRegularExpression line(
            QStringLiteral(R"(^(\d+)→(\d+)期 前5独胆【(\d+)】 等开$)"), QRegularExpression::MultilineOption);
        QRegularExpressionMatch last;
        for (auto it = line.globalMatch(planText()); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            return std::nullopt;
        return Shown {last.captured(1).toLongLong(), last.captured(2).toLongLong(), last.captured(3)};
    }
    // The next draw comes out and the client takes it.
    bool nextDraw()
    {
        const StoredDraw next = service->schedule().upcoming();
        seams.clock.seconds = next.scheduledAt + 7;
        return actOnce(*app) && app->session().history().at(0).issue == QString::number(next.issue)
            && app->archiveRecorder()->writer().waitForIdle(30000);
    }
    QHash<qint64, QString> serviceDraws()
    {
        QHash<qint64, QString> draws;
        for (const StoredDraw &draw : service->schedule().recent(100000).value_or(QList<StoredDraw>()))
            draws.insert(draw.issue, draw.numbers);
        return draws;
    }
    QString archivePath() const { return workDir.filePath(DrawArchive::fileName()); }
};

// Whether the single number hits a draw: it is among the first five places.
bool hits(const QString &forecast, const QString &numbers)
{
    return numbers.split(u',').mid(0, 5).contains(forecast);
}

} // namespace

class TestGuiArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { test::failOnUnexpectedWarnings(); }

    void archiveAndRecord()
    {
        Rig rig;
        QVERIFY(rig.startService());
        QVERIFY(rig.startClient());

        // Draw after draw, the forecast the window shows before any of its issues is drawn.
        QList<Shown> shown;
        const auto look = [&] {
            const std::optional<Shown> now = rig.pending();
            const qint64 newest = rig.app->session().history().at(0).issue.toLongLong();
            if (now && now->first > newest)
                shown.append(*now);
        };
        for (int k = 0; k < 8; ++k) {
            look();
            QVERIFY(rig.nextDraw());
        }
        // Restarts: once after a gap the service's history covers, once after one it does not.
        for (const int missed : {10, 70}) {
            look();
            rig.app.reset();
            rig.seams.clock.seconds += missed * 60;
            QVERIFY(rig.startClient());
        }
        look();
        QVERIFY(shown.size() >= 3); // each forecast ends within three draws

        const QHash<qint64, QString> drawn = rig.serviceDraws();
        ArchiveOptions options;
        options.readOnly = true;
        DrawArchive archive(options);
        QVERIFY(archive.open(rig.archivePath()));

        // Every archived draw is the service's, once, in order; the issues between are gaps.
        qint64 previous = 0;
        qint64 archivedCount = 0;
        qint64 missing = 0;
        QVERIFY(archive.forEachDraw([&](const ArchivedDraw &draw) {
            const qint64 issue = draw.issue.toLongLong();
            if (drawn.value(issue) != draw.numbers || (previous != 0 && issue <= previous))
                return false;
            missing += previous == 0 ? 0 : issue - previous - 1;
            previous = issue;
            ++archivedCount;
            return true;
        }));
        QCOMPARE(previous, archive.newestIssue().value_or(-1));
        QCOMPARE(archivedCount, 50 + 8 + 10 + 50);
        const QList<IssueGap> gaps = archive.gaps();
        QCOMPARE(gaps.size(), 1);
        QCOMPARE(gaps.first().length(), missing);
        QCOMPARE(gaps.first().length(), 70 - 50);

        // The record: what the window showed, decided as the service's draws decide it.
        const QList<RecordRow> rows = archive.recordRows();
        QCOMPARE(rows.size(), shown.size());
        qint32 hitCount = 0;
        qint32 missCount = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const RecordRow &row = rows.at(i);
            QCOMPARE(row.shown.plan, QStringLiteral("前5独胆"));
            QCOMPARE(row.shown.firstIssue, shown.at(i).first);
            QCOMPARE(row.shown.lastIssue, shown.at(i).last);
            QCOMPARE(row.shown.forecast, shown.at(i).forecast);
            ForecastOutcome expected = ForecastOutcome::missed;
            qint64 at = row.shown.lastIssue;
            for (qint64 issue = row.shown.firstIssue; issue <= row.shown.lastIssue; ++issue) {
                if (!drawn.contains(issue)) {
                    expected = ForecastOutcome::open;
                    break;
                }
                if (issue >= gaps.first().firstIssue && issue <= gaps.first().lastIssue) {
                    expected = ForecastOutcome::undecided;
                    at = issue;
                    break;
                }
                if (hits(row.shown.forecast, drawn.value(issue))) {
                    expected = ForecastOutcome::hit;
                    at = issue;
                    break;
                }
            }
            QCOMPARE(row.outcome, expected);
            if (expected != ForecastOutcome::open)
                QCOMPARE(row.outcomeIssue, std::optional<qint64>(at));
            hitCount += expected == ForecastOutcome::hit ? 1 : 0;
            missCount += expected == ForecastOutcome::missed ? 1 : 0;
        }
        const PlanFigures figures = archive.planFigures(QStringLiteral("前5独胆"));
        QCOMPARE(figures.hits, hitCount);
        QCOMPARE(figures.misses, missCount);
    }

    // The statistics window reads the archive the client writes: the record's figures, the trend
    // figures and the archive newest first, searched, and the CSV written from it.
    void statisticsWindow()
    {
        Rig rig;
        QVERIFY(rig.startService());
        {
            // The service's older draws are in already: more than a page.
            DrawArchive earlier;
            QVERIFY(earlier.open(rig.archivePath()));
            QList<ArchivedDraw> draws;
            for (const StoredDraw &draw : rig.service->schedule().recent(1000).value_or(QList<StoredDraw>()))
                draws.append({QString::number(draw.issue), QString::number(draw.recordId), draw.drawTime,
                    draw.scheduledAt, draw.numbers, draw.seed});
            QVERIFY(earlier.addDraws(draws, 1).added >= StatisticsWindow::drawsPerPage);
        }
        QVERIFY(rig.startClient());
        for (int k = 0; k < 6; ++k)
            QVERIFY(rig.nextDraw());
        // The button beside the plan's buttons opens it.
        QTest::mouseClick(
            test::designControl<QPushButton>(rig.app->mainWindow(), "超级按钮_开奖统计"), Qt::LeftButton);
        auto *window = qobject_cast<StatisticsWindow *>(rig.app->statisticsWindow());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // The plans, then the plan's rows, the trends and the first page.
        QSignalSpy shown(window, &StatisticsWindow::shown);
        QVERIFY(QTest::qWaitFor([&] { return shown.count() >= 3; }, 30000));

        ArchiveOptions options;
        options.readOnly = true;
        DrawArchive archive(options);
        QVERIFY(archive.open(rig.archivePath()));
        const RecordedPlan plan = archive.recordedPlans().value(0);
        QCOMPARE(
            window->planBox()->currentText(), QStringLiteral("%1（%2期）").arg(plan.plan).arg(plan.periods));
        QCOMPARE(window->planFiguresLabel()->text(),
            StatisticsWindow::figuresText(archive.planFigures(plan.plan, plan.periods)));
        QCOMPARE(window->recordTable()->rowCount(), plan.forecasts);

        // Beside the live rates, the one the plan board shows for the same plan.
        const PlanFigures figures = archive.planFigures(plan.plan, plan.periods);
        const PlanStatistics replayed = rig.app->session().engine().statistics(plan.plan);
        QVERIFY(replayed.total > 0);
        const QList<ChartBar> rates = window->rateChart()->bars();
        QCOMPARE(rates.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rates.at(i).value, figures.recentRates.at(i));
        const double boardRate = PlanBoard::hitRate(replayed.total, replayed.hits);
        QCOMPARE(rates.at(3).value, std::optional<double>(boardRate));
        QVERIFY(window->rateChart()->accessibleDescription().endsWith(
            QStringLiteral("计划回放 %1%").arg(boardRate)));

        const TrendFigures trends = archive.trends(50);
        QCOMPARE(window->trendTable()->item(2, 6)->text(), QString::number(trends.at(3, 7).count));
        // Each figure shown colours its cells: the highest warm, the lowest pale, text kept readable.
        for (const int figure : {0, 1, 2}) {
            window->trendFigureBox()->setCurrentIndex(figure);
            QPoint hottest;
            QPoint coldest;
            int high = -1;
            int low = INT_MAX;
            for (int place = 1; place <= 10; ++place)
                for (int number = 1; number <= 10; ++number) {
                    const NumberTrend &trend = trends.at(place, number);
                    const int value = figure == 0 ? trend.count
                        : figure == 1             ? trend.since
                                                  : trend.longestRun;
                    if (value > high) {
                        high = value;
                        hottest = {number - 1, place - 1};
                    }
                    if (value < low) {
                        low = value;
                        coldest = {number - 1, place - 1};
                    }
                }
            QVERIFY(high > low);
            const QTableWidgetItem *hot = window->trendTable()->item(hottest.y(), hottest.x());
            const QTableWidgetItem *cold = window->trendTable()->item(coldest.y(), coldest.x());
            QCOMPARE(hot->text(), QString::number(high));
            QCOMPARE(hot->background().color(), StatisticsWindow::heatColour(1));
            QCOMPARE(cold->background().color(), StatisticsWindow::heatColour(0));
            QVERIFY(hot->background().color().red() - hot->background().color().blue()
                > cold->background().color().red() - cold->background().color().blue());
            QCOMPARE(hot->foreground().color(), StatisticsWindow::textColourOn(hot->background().color()));
            QVERIFY(hot->foreground().color() != cold->foreground().color());
        }
        QCOMPARE(window->trendTable()->item(2, 6)->text(), QString::number(trends.at(3, 7).longestRun));
        QCOMPARE(window->trendTable()->item(0, 10)->text(), QString::number(trends.shapes.at(0).big));
        // A row of the table picks the place the chart shows; its description reads the figures out.
        window->trendFigureBox()->setCurrentIndex(0);
        window->trendTable()->setCurrentCell(3, 0);
        QCOMPARE(window->trendPlaceBox()->currentIndex(), 3);
        const QList<ChartBar> bars = window->trendChart()->bars();
        QCOMPARE(bars.size(), 10);
        QString described = QStringLiteral("第四名（出现次数，近50期）：");
        double sum = 0;
        for (int number = 1; number <= 10; ++number) {
            const int count = trends.at(4, number).count;
            QCOMPARE(bars.at(number - 1).value, std::optional<double>(count));
            described += QStringLiteral("%1 出现%2次").arg(number, 2, 10, QLatin1Char('0')).arg(count)
                + (number < 10 ? QStringLiteral("，") : QString());
            sum += count;
        }
        QCOMPARE(window->trendChart()->average(), std::optional<double>(sum / 10));
        QVERIFY2(window->trendChart()->accessibleDescription().startsWith(described),
            qPrintable(window->trendChart()->accessibleDescription()));
        QVERIFY(window->trendChart()->focusPolicy() & Qt::TabFocus);

        const QString newest = rig.app->session().history().at(0).issue;
        QCOMPARE(window->drawTable()->item(0, 0)->text(), newest);
        QCOMPARE(window->drawTable()->rowCount(), StatisticsWindow::drawsPerPage);
        shown.clear();
        QTest::mouseClick(window->moreButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return shown.count() >= 1; }, 30000));
        QCOMPARE(window->drawTable()->rowCount(), int(archive.drawCount()));
        QVERIFY(!window->moreButton()->isEnabled());
        shown.clear();
        window->issueSearch()->setText(newest);
        QTest::keyClick(window->issueSearch(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return shown.count() >= 1; }, 30000));
        QCOMPARE(window->drawTable()->rowCount(), 1);
        QCOMPARE(window->drawTable()->item(0, 2)->text(), rig.app->session().history().at(0).numbers);

        QSignalSpy exported(window, &StatisticsWindow::exported);
        const QString csv = rig.workDir.filePath(QStringLiteral("导出.csv"));
        window->exportTo(StatisticsSource::Table::draws, csv);
        QVERIFY(QTest::qWaitFor([&] { return exported.count() == 1; }, 30000));
        QVERIFY(exported.first().at(0).toBool());
        QCOMPARE(test::readBytes(csv).count("\r\n"), int(archive.drawCount()) + 1);

        // A second request brings the same window back; closing it lets the source go.
        rig.app->openStatistics();
        QCOMPARE(rig.app->statisticsWindow(), window);
        window->close();
        QVERIFY(QTest::qWaitFor([&] { return !rig.app->statisticsWindow(); }, 10000));
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiArchive)
#include "tst_gui_archive.moc"
