#include "RecordingPresenter.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "draws/DrawDisplay.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"
#include "plan/PlanTextSink.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"
#include "service/HttpTransport.h"
#include "session/CountdownTicker.h"
#include "session/DrawFeed.h"
#include "session/DrawSource.h"
#include "session/DrawTimeZone.h"
#include "session/DrawWatcher.h"
#include "session/ServiceClock.h"
#include "session/Session.h"

#include <QDateTime>
#include <QTest>

#include <functional>

using namespace marovane;
using namespace marovane::test;

namespace {

const qint64 start = 1767225600; // 2026-01-01 00:00:00 UTC

// A draw time text as the service writes it, in its zone (invalid: the process's local time).
QString localTime(qint64 seconds, const QTimeZone &zone = {})
{
    const QDateTime time = zone.isValid() ? QDateTime::fromSecsSinceEpoch(seconds, zone)
                                          : QDateTime::fromSecsSinceEpoch(seconds);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

qint64 utcSeconds(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QString numbersOf(int shift)
{
    QStringList numbers;
    for (int k = 0; k < 10; ++k)
        numbers.append(QStringLiteral("%1").arg((k + shift) % 10 + 1, 2, 10, QLatin1Char('0')));
    return numbers.join(u',');
}

// The service as the draw code sees it: a newest draw that the test moves on.
class ScriptedSource final : public DrawSource
{
public:
    QString readNewestIssue() override
    {
        ++issueReads;
        if (duringRead)
            duringRead();
        return newestIssue;
    }
    bool newestDraw(QStringList &out) override
    {
        ++drawCalls;
        if (failDraw)
            return false;
        out = items;
        return true;
    }
    bool selectDraws(int count, TextTable &table) override
    {
        ++selectCalls;
        if (failSelect)
            return false;
        table.rows = qMin(rows, count);
        table.columns = 5;
        table.cells.clear();
        for (int r = 0; r < table.rows; ++r) {
            const int issue = newestNumber - r;
            table.cells << QStringLiteral("id%1").arg(issue) << QString::number(issue)
                        << localTime(start - 300 * r) << numbersOf(issue) << QString::number(1000 + issue);
        }
        return true;
    }
    QString lastError() const override { return error; }

    // The newest draw is `issue`, `interval` seconds before the next one, due at `next`; the
    // times are written in `zone`.
    void publish(int issue, qint64 next, const QTimeZone &zone = {}, qint64 interval = 300)
    {
        newestNumber = issue;
        newestIssue = QString::number(issue);
        items = {QStringLiteral("id%1").arg(issue), QString::number(issue), localTime(next - interval, zone),
            numbersOf(issue), QString::number(1000 + issue), QStringLiteral("id%1").arg(issue + 1),
            QString::number(issue + 1), localTime(next, zone)};
    }

    QString newestIssue;
    QStringList items;
    int newestNumber = 0;
    int rows = 50;
    bool failDraw = false;
    bool failSelect = false;
    QString error = QStringLiteral("获取最新开奖数据失败!refused 错误代码：7");
    std::function<void()> duringRead;
    int issueReads = 0;
    int drawCalls = 0;
    int selectCalls = 0;
};

// Records what the draw code writes, in order.
class RecordingDisplay final : public DrawDisplay
{
public:
    void showCountdown(const QString &text) override { countdown = text; }
    void showDraw(const QString &caption, const QString &numbers) override
    {
        events << QStringLiteral("draw ") + caption + u' ' + numbers;
    }
    void addHistoryRow(const QString &issue, const QString &numbers) override
    {
        events << QStringLiteral("row ") + issue;
        rows.prepend({issue, numbers});
    }
    qint32 formulaPeriodChoice() const override { return periods; }
    void showPage(const QString &address) override { events << QStringLiteral("page ") + address; }

    QString countdown;
    QStringList events;
    QList<QStringList> rows; // top row first
    qint32 periods = 3;
};

// A plan text sink that also notes each write among the display's events.
class NotingSink final : public PlanTextSink
{
public:
    explicit NotingSink(QStringList &events)
        : events(events)
    {
    }
    void setContent(const QString &text) override
    {
        content = text;
        events << QStringLiteral("plan");
    }
    void moveCaretToEnd() override { }
    QString content;

private:
    QStringList &events;
};

// Reaches nothing: the session's draws come from the scripted source. It can tell the session
// the service's clock, as an answer's Date header does.
class NoTransport final : public HttpTransport
{
public:
    QByteArray post(const QString &, const QByteArray &) override { return {}; }
    QByteArray readUrl(const QString &) override { return {}; }
    void answerDated(qint64 serviceSeconds, qint64 roundTripMs) { reportDate(serviceSeconds, roundTripMs); }
};

// The client's session with a scripted service, and its parts by name.
struct Rig
{
    TestClock clock {start, 123456};
    ScriptedSource source;
    RecordingDisplay display;
    RecordingPresenter presenter;
    NoTransport transport;
    int pumped = 0;
    EventPump pump {[this] { ++pumped; }};
    Session session {
        transport, ProtocolConfig::fromFile(shippedProtocolConfig()), clock, display, pump, &source};
    PlanEngine &engine = session.engine();
    DrawHistory &history = session.history();
    PlanBoard &board = session.board();
    DrawWatcher &watcher = session.watcher();
    CountdownTicker &ticker = session.ticker();
    NotingSink sink {display.events};
    DrawPair latestDraw; // where the tests' own polls put the draw
    int closedSplash = 0;

    Rig() { board.setup(&sink, QStringLiteral("前5独胆")); }

    DrawFeed feed()
    {
        return DrawFeed({watcher, session.drawSource(), history, display, engine, board, presenter,
                            [this] { ++closedSplash; }, EventPump()},
            QStringLiteral("前5独胆"), QStringLiteral("前5独胆"), QStringLiteral("http://127.0.0.1/page"), 3);
    }
    // One acting tick of the countdown timer.
    void act()
    {
        for (int i = 0; i < 3; ++i)
            ticker.tick();
    }
};

} // namespace

class TestDrawWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatCountdown_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("125") << qint64(125) << QStringLiteral("02：05");
        QTest::newRow("9") << qint64(9) << QStringLiteral("00：09");
        QTest::newRow("0") << qint64(0) << QStringLiteral("00：00");
        QTest::newRow("minute") << qint64(60) << QStringLiteral("01：00");
        QTest::newRow("100 minutes") << qint64(6000) << QStringLiteral("100：00");
        QTest::newRow("past 32 bits") << qint64(1) + INT_MAX << QStringLiteral("35791394：08");
        QTest::newRow("past") << qint64(-1) << QString();
    }
    void formatCountdown()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(DrawWatcher::formatCountdown(seconds), text);
    }

    void drawTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        const qint64 t = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toSecsSinceEpoch();
        QTest::newRow("service form") << QStringLiteral("2026-03-04 05:06:07") << t;
        QTest::newRow("slashes, one digit") << QStringLiteral("2026/3/4 5:6:7") << t;
        QTest::newRow("no seconds") << QStringLiteral("2026-03-04 05:06") << t - 7;
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("garbage") << QStringLiteral("soon") << qint64(0);
        QTest::newRow("no such day") << QStringLiteral("2026-02-30 10:00:00") << qint64(0);
    }
    void drawTime()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(DrawWatcher::drawTimeToUnix(text), seconds);
    }

    // The timer acts on every third tick; it counts down without asking the service, shows
    // "正在开奖……" once the time has passed and polls at most every 6 seconds while the
    // service keeps the old issue.
    void countdownAndWaiting()
    {
        Rig rig;
        rig.source.publish(500, start + 125);
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        QCOMPARE(rig.watcher.nextDrawTime(), start + 125);
        const int reads = rig.source.issueReads;

        rig.ticker.tick();
        rig.ticker.tick();
        QCOMPARE(rig.display.countdown, QString());
        rig.ticker.tick();
        QCOMPARE(rig.display.countdown, QStringLiteral("02：05"));
        QCOMPARE(rig.ticker.tickCounter(), 0);

        rig.clock.seconds = start + 116;
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("00：09"));
        rig.clock.seconds = start + 125;
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("00：00"));
        QCOMPARE(rig.source.issueReads, reads); // nothing asked while counting down

        rig.clock.seconds = start + 126;
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QCOMPARE(rig.source.issueReads, reads + 1);
        QCOMPARE(rig.watcher.lastPollTime(), start + 126);

        for (const qint64 later : {start + 127, start + 131}) {
            rig.clock.seconds = later;
            rig.act();
        }
        QCOMPARE(rig.source.issueReads, reads + 1); // spacing of 6 seconds
        rig.clock.seconds = start + 132;
        rig.act();
        QCOMPARE(rig.source.issueReads, reads + 2);
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QVERIFY(rig.display.events.isEmpty());
        QVERIFY(rig.history.isEmpty());
        QVERIFY(!rig.watcher.pollBusy());
    }

    // The countdown and the poll follow the service's time whatever the machine's zone and clock:
    // the newest draw came 100 s ago, the next is due in 200 s of true time.
    void serviceZoneAndClock_data()
    {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<QByteArray>("serviceZone");
        QTest::addColumn<qint64>("trueStart");
        QTest::addColumn<qint64>("clockError"); // the machine's clock minus the true time
        QTest::addColumn<bool>("dated"); // the service's answers carry a Date
        const QByteArray shanghai("Asia/Shanghai");
        QTest::newRow("zones agree") << shanghai << shanghai << start << qint64(0) << false;
        QTest::newRow("UTC against UTC+8, dated")
            << QByteArray("UTC") << shanghai << start << qint64(0) << true;
        QTest::newRow("UTC against UTC+8") << QByteArray("UTC") << shanghai << start << qint64(0) << false;
        QTest::newRow("UTC+5:30 against UTC+8")
            << QByteArray("Asia/Kolkata") << shanghai << start << qint64(0) << false;
        QTest::newRow("UTC-3:30 against UTC+8, dated")
            << QByteArray("America/St_Johns") << shanghai << start << qint64(0) << true;
        QTest::newRow("UTC+8 against UTC+13:45, dated")
            << shanghai << QByteArray("Pacific/Chatham") << start << qint64(0) << true;
        QTest::newRow("clock 7 minutes slow, dated")
            << QByteArray("UTC") << shanghai << start << qint64(-420) << true;
        QTest::newRow("clock 3 hours fast, dated")
            << QByteArray("UTC") << shanghai << start << qint64(10800) << true;
        QTest::newRow("clock 3 hours fast")
            << QByteArray("UTC") << shanghai << start << qint64(10800) << false;
        // Berlin moves from 02:00 CET to 03:00 CEST at 01:00 UTC, within the countdown.
        const qint64 beforeSwitch = utcSeconds(QDate(2026, 3, 29), QTime(0, 59));
        const QByteArray berlin("Europe/Berlin");
        QTest::newRow("daylight saving starts") << berlin << berlin << beforeSwitch << qint64(0) << false;
        QTest::newRow("daylight saving starts, service at UTC+8, dated")
            << berlin << QByteArray("Asia/Shanghai") << beforeSwitch << qint64(0) << true;
    }
    void serviceZoneAndClock()
    {
        QFETCH(QByteArray, machineZone);
        QFETCH(QByteArray, serviceZone);
        QFETCH(qint64, trueStart);
        QFETCH(qint64, clockError);
        QFETCH(bool, dated);
        Rig rig;
        rig.clock.machineZone = QTimeZone(machineZone);
        QVERIFY(rig.clock.machineZone.isValid());
        rig.clock.seconds = trueStart + clockError;
        if (dated)
            rig.transport.answerDated(trueStart, 40); // as the start-up call does
        rig.source.publish(500, trueStart + 200, QTimeZone(serviceZone));
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        if (clockError == 0 || dated)
            QCOMPARE(rig.watcher.nextDrawTime(), trueStart + 200);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("03：20"));

        const int reads = rig.source.issueReads;
        rig.clock.advanceMs(199000);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("00：01"));
        rig.clock.advanceMs(1000);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("00：00"));
        QCOMPARE(rig.source.issueReads, reads);
        rig.clock.advanceMs(1000);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QCOMPARE(rig.source.issueReads, reads + 1);
    }

    // Once the service has told its time, a step of the machine's clock moves neither the countdown
    // nor the spacing of polls.
    void machineClockSteps()
    {
        Rig rig;
        rig.clock.machineZone = QTimeZone("UTC");
        rig.transport.answerDated(start, 40);
        rig.source.publish(500, start + 200, QTimeZone("Asia/Shanghai"));
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        for (const qint64 step : {-3600, 7200, -600}) {
            rig.clock.step(step);
            rig.act();
            QCOMPARE(rig.display.countdown, QStringLiteral("03：20"));
        }
        rig.clock.advanceMs(201000);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        const int reads = rig.source.issueReads;
        rig.clock.step(-86400);
        rig.clock.advanceMs(5000);
        rig.act();
        QCOMPARE(rig.source.issueReads, reads);
        rig.clock.advanceMs(1000);
        rig.act();
        QCOMPARE(rig.source.issueReads, reads + 1);
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
    }

    // Draws many hours apart fit many zones: the zone in use stays, the machine's at first.
    void longBreakKeepsZone()
    {
        Rig rig;
        rig.clock.machineZone = QTimeZone("UTC");
        rig.transport.answerDated(start, 40);
        const QTimeZone shanghai("Asia/Shanghai");
        rig.source.publish(500, start + 36000, shanghai, 36100);
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        QVERIFY(rig.watcher.drawZone().isMachineZone());
        QCOMPARE(rig.watcher.nextDrawTime(), start + 36000 + 8 * 3600);

        Rig fitted;
        fitted.clock.machineZone = QTimeZone("UTC");
        fitted.transport.answerDated(start, 40);
        fitted.source.publish(500, start + 200, shanghai);
        QVERIFY(fitted.watcher.poll(fitted.latestDraw));
        QCOMPARE(fitted.watcher.drawZone().offsetSeconds(), 8 * 3600);
        fitted.clock.advanceMs(201000);
        fitted.transport.answerDated(start + 201, 40);
        fitted.source.publish(501, start + 200 + 36000, shanghai, 36000);
        QVERIFY(fitted.watcher.poll(fitted.latestDraw));
        QVERIFY(!fitted.watcher.drawZone().isMachineZone());
        QCOMPARE(fitted.watcher.nextDrawTime(), start + 200 + 36000);
    }

    // The zone that puts the service's present between the newest and the upcoming draw.
    void drawZoneFit_data()
    {
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("upcoming");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("machine"); // the machine's zone is UTC here
        QTest::addColumn<int>("offset");
        const qint64 noon = utcSeconds(QDate(2026, 5, 1), QTime(12, 0));
        QTest::newRow("machine's zone") << QStringLiteral("2026-05-01 11:58:00")
                                        << QStringLiteral("2026-05-01 12:03:00") << noon << true << 0;
        QTest::newRow("published late") << QStringLiteral("2026-05-01 19:53:00")
                                        << QStringLiteral("2026-05-01 19:58:00") << noon << false << 8 * 3600;
        QTest::newRow("UTC-12") << QStringLiteral("2026-05-01 00:00:00")
                                << QStringLiteral("2026-05-01 00:00:20") << noon << false << -12 * 3600;
        QTest::newRow("UTC+14") << QStringLiteral("2026-05-02 02:00:00")
                                << QStringLiteral("2026-05-02 02:00:20") << noon << false << 14 * 3600;
        QTest::newRow("beyond UTC+14") << QStringLiteral("2026-05-02 03:00:00")
                                       << QStringLiteral("2026-05-02 03:00:20") << noon << true << 0;
        QTest::newRow("upcoming before newest") << QStringLiteral("2026-05-01 20:05:00")
                                                << QStringLiteral("2026-05-01 20:00:00") << noon << true << 0;
        QTest::newRow("unreadable") << QStringLiteral("2026-05-01 20:05:00") << QStringLiteral("soon") << noon
                                    << true << 0;
    }
    void drawZoneFit()
    {
        QFETCH(QString, newest);
        QFETCH(QString, upcoming);
        QFETCH(qint64, now);
        QFETCH(bool, machine);
        QFETCH(int, offset);
        DrawTimeZone zone;
        zone.fit(newest, upcoming, now, QTimeZone("UTC"));
        QCOMPARE(zone.isMachineZone(), machine);
        if (!machine)
            QCOMPARE(zone.offsetSeconds(), offset);
    }

    // The dates of answers pin the service's clock within their round trips; between answers it
    // moves on the monotonic clock, and it follows the service when the service's clock is set.
    void serviceClockFromDates()
    {
        TestClock machine(start);
        ServiceClock service(machine);
        QCOMPARE(service.nowMs(), start * 1000);
        QVERIFY(!service.known());
        qint64 ahead = 1234567; // the service's clock runs this far ahead of the machine's
        const auto answer = [&] {
            // The service reads its clock halfway through an 80 ms round trip.
            machine.advanceMs(40);
            const qint64 stamp = machine.monotonicMs() + ahead;
            machine.advanceMs(40);
            service.addDate(stamp / 1000, 80);
        };
        const auto error = [&] { return std::abs(service.nowMs() - (machine.monotonicMs() + ahead)); };
        answer();
        QVERIFY2(error() <= 540, qPrintable(QString::number(error())));
        for (int k = 0; k < 12; ++k) {
            machine.advanceMs(6000 + 77 * k);
            answer();
        }
        QVERIFY2(error() <= 100, qPrintable(QString::number(error())));
        machine.step(-3600);
        machine.advanceMs(300000);
        QVERIFY2(error() <= 130, qPrintable(QString::number(error())));
        // The service's clock is set an hour on: one answer alone does not move ours, the next
        // that agrees with it does.
        ahead += 3600000;
        machine.advanceMs(6000);
        answer();
        QVERIFY2(std::abs(error() - 3600000) <= 130, qPrintable(QString::number(error())));
        machine.advanceMs(6000);
        answer();
        QVERIFY2(error() <= 540, qPrintable(QString::number(error())));
        // A date outside 2000 to 2099 is not taken at all.
        for (const qint64 date : {qint64(0), qint64(253402300799), qint64(-1), ServiceClock::latestDate}) {
            service.addDate(date, 80);
            service.addDate(date, 80);
            QVERIFY2(error() <= 540, qPrintable(QString::number(date)));
        }
    }

    // Whatever dates and draw times the service sends, the countdown never runs past the spacing
    // of its draws and every later draw is taken within seconds of its publication. The service's
    // answers after the first draw carry `dates` (one a second); its next draw is announced for
    // `upcoming` but comes out 5 s after start + 200 all the same.
    void nothingStopsPolls_data()
    {
        QTest::addColumn<QList<qint64>>("dates");
        QTest::addColumn<qint64>("upcoming");
        QTest::addColumn<bool>("countingDown"); // after those answers
        const qint64 day = 86400;
        const qint64 year9999 = utcSeconds(QDate(9999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("dates agree") << QList<qint64> {start + 1, start + 2} << start + 200 << true;
        QTest::newRow("a stale date, last") << QList<qint64> {start + 1 - day} << start + 200 << true;
        QTest::newRow("a stale date once")
            << QList<qint64> {start + 1 - day, start + 2} << start + 200 << true;
        QTest::newRow("stale dates, one apart")
            << QList<qint64> {start + 1 - day, start + 2, start + 3 - day} << start + 200 << true;
        QTest::newRow("a day back, confirmed")
            << QList<qint64> {start + 1 - day, start + 2 - day} << start + 200 << false;
        QTest::newRow("an hour on, confirmed")
            << QList<qint64> {start + 1 + 3600, start + 2 + 3600} << start + 200 << false;
        QTest::newRow("year 9999") << QList<qint64> {year9999, year9999} << start + 200 << true;
        QTest::newRow("1970") << QList<qint64> {1, 2} << start + 200 << true;
        QTest::newRow("upcoming draw in 9999") << QList<qint64> {start + 1} << year9999 << false;
        QTest::newRow("upcoming draw in a day") << QList<qint64> {start + 1} << start + day << false;
        QTest::newRow("upcoming draw in the past") << QList<qint64> {start + 1} << start - 3600 << false;
    }
    void nothingStopsPolls()
    {
        QFETCH(QList<qint64>, dates);
        QFETCH(qint64, upcoming);
        QFETCH(bool, countingDown);
        const QTimeZone shanghai("Asia/Shanghai");
        Rig rig;
        rig.clock.machineZone = QTimeZone("UTC");
        rig.transport.answerDated(start, 40);
        rig.source.publish(500, start + 200, shanghai);
        rig.source.items[7] = localTime(upcoming, shanghai);
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        for (const qint64 date : dates) {
            rig.clock.advanceMs(1000);
            rig.transport.answerDated(date, 40);
        }
        rig.act();
        QCOMPARE(rig.display.countdown,
            countingDown ? DrawWatcher::formatCountdown(200 - dates.size()) : QStringLiteral("正在开奖……"));

        for (const int issue : {501, 502, 503}) {
            const qint64 due = start + 200 + 300 * (issue - 501);
            while (rig.clock.nowMs() < (due + 5) * 1000) {
                rig.clock.advanceMs(300);
                rig.act();
            }
            rig.source.publish(issue, due + 300, shanghai);
            rig.source.items[7] = localTime(upcoming + 300 * (issue - 500), shanghai);
            while (rig.history.isEmpty() || rig.history.at(0).issue != QString::number(issue)) {
                QVERIFY2(rig.clock.nowMs() < (due + 5 + 9) * 1000, qPrintable(QString::number(issue)));
                rig.clock.advanceMs(300);
                rig.act();
            }
        }
        QVERIFY(rig.display.countdown == QStringLiteral("正在开奖……")
            || rig.display.countdown.size() == 6); // never more than 99 minutes here
    }

    // While counting down the timer sleeps until the countdown's next second and then acts at once;
    // once the draw is due it keeps its period.
    void timerSleepsWhileCountingDown()
    {
        Rig rig;
        rig.source.publish(500, start + 125);
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        rig.clock.extraMs = 300;
        QCOMPARE(rig.ticker.nextTickDelay(100), 702);
        rig.clock.advanceMs(702);
        rig.ticker.tick();
        QCOMPARE(rig.display.countdown, QStringLiteral("02：04"));
        rig.clock.seconds = start + 126;
        QCOMPARE(rig.ticker.nextTickDelay(100), 100);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QCOMPARE(rig.ticker.nextTickDelay(100), 100);
    }

    // When the newest-issue text ends in the known issue the newest draw is not asked for.
    void newestIssueStopsPoll()
    {
        Rig rig;
        rig.source.publish(7, start - 10);
        rig.source.newestIssue.clear(); // start: empty equals the empty known issue
        QVERIFY(!rig.watcher.poll(rig.latestDraw));
        QCOMPARE(rig.source.drawCalls, 0);

        rig.source.publish(123, start - 10);
        rig.clock.seconds += 6;
        QVERIFY(rig.watcher.poll(rig.latestDraw));
        QCOMPARE(rig.source.drawCalls, 1);
        rig.source.newestIssue = QStringLiteral("2026123");
        rig.clock.seconds += 6;
        QVERIFY(!rig.watcher.poll(rig.latestDraw));
        QCOMPARE(rig.source.drawCalls, 1);
    }

    // Failed calls and short replies leave the target as it was and free the next poll.
    void failedPolls_data()
    {
        QTest::addColumn<bool>("failCall");
        QTest::addColumn<int>("items");
        QTest::newRow("call fails") << true << 8;
        QTest::newRow("seven items") << false << 7;
        QTest::newRow("nine items") << false << 9;
    }
    void failedPolls()
    {
        QFETCH(bool, failCall);
        QFETCH(int, items);
        Rig rig;
        rig.source.publish(900, start + 300);
        rig.source.failDraw = failCall;
        rig.source.items = rig.source.items.mid(0, qMin(items, 8));
        while (rig.source.items.size() < items)
            rig.source.items.append(QStringLiteral("x"));
        DrawPair target;
        target.latest.issue = QStringLiteral("kept");
        QVERIFY(!rig.watcher.poll(target));
        QCOMPARE(target.latest.issue, QStringLiteral("kept"));
        QVERIFY(!rig.watcher.pollBusy());
        QCOMPARE(rig.watcher.nextDrawTime(), 0);
        rig.source.publish(900, start + 300);
        rig.source.failDraw = false;
        rig.clock.seconds += 5;
        QVERIFY(!rig.watcher.poll(target)); // still within 6 seconds of the failed attempt
        rig.clock.seconds += 1;
        QVERIFY(rig.watcher.poll(target));
        QCOMPARE(target.latest.issue, QStringLiteral("900"));
    }

    // The session hands its one pump to each part that lets events run: the plan board after a
    // write, the countdown ticker while it shows and takes a new draw, the service client between
    // two "init" attempts.
    void sessionHandsOnItsPump()
    {
        Rig rig;
        rig.board.refresh();
        QCOMPARE(rig.pumped, 1);
        rig.source.publish(500, start + 300);
        rig.act(); // "正在开奖……", the new draw shown, then written by the board
        QCOMPARE(rig.history.at(0).issue, QStringLiteral("500"));
        QCOMPARE(rig.pumped, 4);
        rig.pumped = 0;
        QVERIFY(!rig.session.service().initialize(QStringLiteral("http://127.0.0.1:9/appinit.php"), 2213));
        QCOMPARE(rig.pumped, ServiceClient::initAttempts);
    }

    // A tick that runs while a poll waits for the service updates the label but does not poll.
    void nestedTickDuringPoll()
    {
        Rig rig;
        rig.source.publish(41, start - 1);
        int nestedReads = -1;
        rig.source.duringRead = [&rig, &nestedReads] {
            rig.source.duringRead = {};
            rig.clock.seconds += 7;
            rig.display.countdown.clear();
            rig.act();
            nestedReads = rig.source.issueReads;
        };
        rig.act();
        QCOMPARE(nestedReads, 1);
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QCOMPARE(rig.source.issueReads, 1);
        QVERIFY(!rig.watcher.pollBusy());
        QCOMPARE(rig.watcher.knownDraw().latest.issue, QStringLiteral("41")); // the poll took it
    }

    // Start-up, then a new draw: labels, plan text, history and list change in that order and
    // the countdown resumes.
    void startupAndNewDraw()
    {
        Rig rig;
        rig.source.publish(1000, start + 200);
        DrawFeed feed = rig.feed();
        QVERIFY(feed.run());
        QCOMPARE(rig.closedSplash, 1);
        QCOMPARE(rig.engine.entryCount(), 1);
        QCOMPARE(rig.engine.entryAt(1).periods, 3);
        QCOMPARE(rig.history.size(), 50);
        QCOMPARE(rig.history.at(0).issue, QStringLiteral("1000"));
        QCOMPARE(rig.display.events.first(), QStringLiteral("page http://127.0.0.1/page"));
        QCOMPARE(rig.display.events.at(1), QStringLiteral("draw 当前期号：1000 ") + numbersOf(1000));
        QCOMPARE(rig.display.rows.size(), 50);
        QCOMPARE(rig.display.rows.first().first(), QStringLiteral("1000"));
        QCOMPARE(rig.display.rows.last().first(), QStringLiteral("951"));
        QCOMPARE(rig.display.events.last(), QStringLiteral("plan"));
        QVERIFY(rig.sink.content.contains(QStringLiteral("当前计划统计：总计")));

        rig.display.events.clear();
        rig.clock.seconds = start + 201;
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        rig.source.publish(1001, start + 500);
        rig.clock.seconds = start + 207;
        rig.act();
        QCOMPARE(rig.display.events,
            QStringList({QStringLiteral("draw 当前期号：1001 ") + numbersOf(1001), QStringLiteral("plan"),
                QStringLiteral("row 1001")}));
        QCOMPARE(rig.history.size(), 51);
        QCOMPARE(rig.history.at(0).issue, QStringLiteral("1001"));
        QCOMPARE(rig.history.at(1).issue, QStringLiteral("1000"));
        QCOMPARE(rig.display.rows.first(), QStringList({QStringLiteral("1001"), numbersOf(1001)}));
        QVERIFY(rig.sink.content.contains(QStringLiteral("1001")));

        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("04：53"));
    }

    // Events run while the plan board writes a new draw's plan: a plan rebuilt there (the clear
    // button) includes the draw, and a tick nested there leaves the next draw for later.
    void eventsWhileHandingOn()
    {
        Rig rig;
        rig.source.publish(1000, start + 200);
        DrawFeed feed = rig.feed();
        QVERIFY(feed.run());
        rig.source.publish(1001, start + 500);
        bool armed = true;
        int nestedReads = -1;
        rig.board.setEventPump(EventPump([&] {
            if (!armed)
                return;
            armed = false;
            rig.board.replay(3);
            rig.source.publish(1002, start + 800);
            rig.clock.seconds = start + 501;
            rig.act();
            nestedReads = rig.source.issueReads;
        }));
        rig.clock.seconds = start + 201;
        const int reads = rig.source.issueReads;
        rig.act();
        QCOMPARE(nestedReads, reads + 1); // the nested tick did not poll
        QCOMPARE(rig.display.countdown, QStringLiteral("正在开奖……"));
        QCOMPARE(rig.history.at(0).issue, QStringLiteral("1001"));
        const QString shown = rig.sink.content;
        rig.board.replay(3);
        QCOMPARE(shown, rig.sink.content);

        rig.act();
        QCOMPARE(rig.history.size(), 52);
        QCOMPARE(rig.history.at(0).issue, QStringLiteral("1002"));
        QCOMPARE(rig.history.at(1).issue, QStringLiteral("1001"));
        QCOMPARE(rig.display.rows.at(0).first(), QStringLiteral("1002"));
        QCOMPARE(rig.display.rows.at(1).first(), QStringLiteral("1001"));
    }

    // Without a draw from the start-up poll the newest history draw is shown, and the first poll
    // that brings that same draw does not count it twice.
    void startupPollWithoutDraw()
    {
        Rig rig;
        rig.source.publish(300, start + 100);
        rig.source.failDraw = true;
        DrawFeed feed = rig.feed();
        QVERIFY(feed.run());
        QCOMPARE(rig.display.events.at(1), QStringLiteral("draw 当前期号：300 ") + numbersOf(300));
        rig.source.failDraw = false;
        rig.display.events.clear();
        rig.clock.seconds += 6;
        rig.act();
        QCOMPARE(rig.display.events, QStringList({QStringLiteral("draw 当前期号：300 ") + numbersOf(300)}));
        QCOMPARE(rig.history.size(), 50);
        rig.act();
        QCOMPARE(rig.display.countdown, QStringLiteral("01：34"));
    }

    void startupRecentDraws_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("shownRows");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("refused")
            << true << 50 << false << 0
            << QStringList({QStringLiteral("查询最近开奖数据失败！获取最新开奖数据失败!refused 错误代码：7"),
                   QStringLiteral("获取网络开奖数据失败！")});
        QTest::newRow("no rows") << false << 0 << true << 50 << QStringList();
        QTest::newRow("30 rows") << false << 30 << true << 50 << QStringList();
    }
    void startupRecentDraws()
    {
        QFETCH(bool, fail);
        QFETCH(int, rows);
        QFETCH(bool, result);
        QFETCH(int, shownRows);
        QFETCH(QStringList, messages);
        Rig rig;
        rig.source.publish(77, start + 100);
        rig.source.failSelect = fail;
        rig.source.rows = rows;
        DrawFeed feed = rig.feed();
        QCOMPARE(feed.run(), result);
        QCOMPARE(rig.presenter.messages, messages);
        QCOMPARE(rig.display.rows.size(), shownRows);
        if (shownRows) {
            QCOMPARE(rig.display.rows.first().first(), rows ? QStringLiteral("77") : QString());
            QCOMPARE(rig.display.rows.last().first(), QString()); // empty records below the filled ones
        }
    }
};

QTEST_GUILESS_MAIN(TestDrawWatcher)
#include "tst_draw_watcher.moc"
