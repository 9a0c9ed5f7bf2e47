/*
 * Tests the draw archive end to end: adding batches of draws and recording gaps, the bound on
 * stored draws, forecast resolution and plan figures, trend counts, unusable files, survival of
 * SIGKILL, a full disk, the background writer with a read-only reader, CSV export and import, and
 * paged searches. The helpers build each draw from its issue number in a fixed pattern, so every
 * forecast outcome can be worked out by hand. The same executable also serves as the child writer
 * for the kill test: main() branches on --write-until-killed before QTest runs. Most tests use an
 * in-memory database, and the file tests use a temporary folder.
 */
#include "TestFiles.h"
#include "TestHost.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveFile.h"
#include "archive/ArchiveWriter.h"
#include "archive/DrawArchive.h"
#include "plan/ForecastCheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace marovane;

namespace {

// The draw of an issue in these tests: 01 to 10 turned round by the issue, so that 07 comes in the
// first five places exactly at the issues ending in 2 to 6.
QString numbersOf(qint64 issue)
{
    // Place p holds (p + issue) % 10 + 1, so the pattern repeats every ten issues. Issue 3 gives
    // 04,05,06,07,08,09,10,01,02,03, with 07 fourth, and issue 43 gives the same; issue 7 puts 07
    // last.
    QStringList parts;
    for (int p = 0; p < 10; ++p)
        parts.append(QStringLiteral("%1").arg((p + issue) % 10 + 1, 2, 10, QLatin1Char('0')));
    return parts.join(u',');
}

ArchivedDraw drawOf(qint64 issue, const QString &numbers = {})
{
    ArchivedDraw draw;
    draw.issue = QString::number(issue);
    draw.recordId = QStringLiteral("r%1").arg(issue);
    draw.drawTime = QStringLiteral("2026-03-04 05:06:07");
    // The time texts are fixed, and the UTC value and the seed follow from the issue, so drawOf(n)
    // rebuilds exactly what was stored for issue n.
    draw.drawUtc = 1772600767 + issue;
    draw.numbers = numbers.isEmpty() ? numbersOf(issue) : numbers;
    draw.seed = int(issue * 7);
    return draw;
}

// "1-5,9,c3,x" reads as the draws 1 to 5 and 9, issue 3 with other numbers, and a row that is no draw.
QList<ArchivedDraw> drawsOf(const QString &ranges)
{
    QList<ArchivedDraw> draws;
    for (const QString &part : ranges.split(u',', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("x")) {
            // Three numbers where ten belong, under issue 1.
            draws.append(drawOf(1, QStringLiteral("1,2,3")));
        } else if (part.startsWith(u'c')) {
            // "c3" keeps issue 3 but takes the numbers of issue 4, so it clashes with a stored
            // issue 3.
            draws.append(drawOf(part.mid(1).toLongLong(), numbersOf(part.mid(1).toLongLong() + 1)));
        } else if (part.contains(u'-')) {
            const qint64 from = part.section(u'-', 0, 0).toLongLong();
            const qint64 to = part.section(u'-', 1, 1).toLongLong();
            // Newest first, as the service's history comes.
            for (qint64 issue = to; issue >= from; --issue)
                draws.append(drawOf(issue));
        } else {
            // A bare number is one draw.
            draws.append(drawOf(part.toLongLong()));
        }
    }
    return draws;
}

// Gaps as "first-last" pairs joined by commas, empty when there are none.
QString gapsText(const QList<IssueGap> &gaps)
{
    QStringList parts;
    for (const IssueGap &gap : gaps)
        parts.append(QStringLiteral("%1-%2").arg(gap.firstIssue).arg(gap.lastIssue));
    return parts.join(u',');
}

// The archived issues as ranges: "1-5,9".
QString issuesText(DrawArchive &archive)
{
    // The callback returns true to go on; issues are collected in the order forEachDraw visits
    // them.
    QList<qint64> issues;
    archive.forEachDraw([&](const ArchivedDraw &draw) {
        issues.append(draw.issue.toLongLong());
        return true;
    });
    QStringList parts;
    // Consecutive issues fold into one range, so 1,2,3,5 gives "1-3,5". The expected strings
    // assume the archive visits draws in issue order.
    for (qsizetype i = 0; i < issues.size();) {
        qsizetype j = i;
        while (j + 1 < issues.size() && issues.at(j + 1) == issues.at(j) + 1)
            ++j;
        parts.append(i == j ? QString::number(issues.at(i))
                            : QStringLiteral("%1-%2").arg(issues.at(i)).arg(issues.at(j)));
        i = j + 1;
    }
    return parts.join(u',');
}

DrawArchive::Judge ruleJudge()
{
    // The ForecastCheck is held by a shared pointer, so every copy of the returned judge uses the
    // one instance.
    auto check = std::make_shared<ForecastCheck>();
    return [check](const QString &plan, const QStringList &numbers, const QString &forecast) {
        return check->isHit(plan, numbers, forecast);
    };
}

// The plan name most tests use; ruleJudge decides its forecasts.
const QString singlePlan = QStringLiteral("前5独胆");

ShownForecast shown(qint64 first, qint64 last, const QString &forecast = QStringLiteral("07"),
    const QString &plan = singlePlan)
{
    // The span covers last − first + 1 issues, so shown(20, 22) covers 3. The shown time grows
    // with the first issue, so each forecast in a test has its own time.
    return {plan, qint32(last - first + 1), forecast, first, last, 1772600000 + first};
}

// Writes draws one transaction at a time, from issue 1 on, printing each issue once it is committed,
// until it is killed.
int writeUntilKilled(const QString &path)
{
    DrawArchive archive;
    if (!archive.open(path))
        return 1;
    // Each issue is its own addDraws call and commits alone. The number is printed only after the
    // call reports the write went through, and the flush hands it to the parent before any kill.
    // Each round also records one forecast for the next two issues, which the kill test counts.
    for (qint64 issue = 1;; ++issue) {
        if (!archive.addDraws({drawOf(issue)}, issue).written)
            return 1;
        archive.recordForecasts({shown(issue + 1, issue + 2)});
        std::printf("%lld\n", static_cast<long long>(issue));
        std::fflush(stdout);
    }
}

// An SQLite file with another program's table.
bool writeForeignDatabase(const QString &path)
{
    bool ok = false;
    {
        // The connection object lives in the inner block, so it is gone before removeDatabase; Qt
        // warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    return ok;
}

} // namespace

// Each slot is one test, and a _data slot feeds the slot of the same name row by row.
class TestArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Batches of draws offered one after another (the first as the archive already holds it): what
    // is archived once, in issue order, and which issues are recorded as missing.
    void addDraws_data()
    {
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<QString>("archived");
        QTest::addColumn<QString>("gaps");
        // The counts in the rows below are, in order: new draws, draws repeated or already held
        // (31-80 after 1-50 gives 30 and 20), conflicting draws, rows that are no draw, and then
        // whether the write went through.
        QTest::addColumn<AddResult>("last");

        QTest::newRow("first history") << QStringList {"1-50"} << "1-50"
                                       << "" << AddResult {50, 0, 0, 0, true};
        QTest::newRow("next draw") << QStringList {"1-50", "51"} << "1-51"
                                   << "" << AddResult {1, 0, 0, 0, true};
        QTest::newRow("off shorter than the history") << QStringList {"1-50", "31-80"} << "1-80"
                                                      << "" << AddResult {30, 20, 0, 0, true};
        // 71-120 does not touch 1-50, so the issues between, 51-70, are recorded as a gap.
        QTest::newRow("off longer than the history") << QStringList {"1-50", "71-120"} << "1-50,71-120"
                                                     << "51-70" << AddResult {50, 0, 0, 0, true};
        QTest::newRow("gap filled later") << QStringList {"1-10", "20", "11-19"} << "1-20"
                                          << "" << AddResult {9, 0, 0, 0, true};
        // 20 after 1-10 opens the gap 11-19, and 14-15 then splits it into two.
        QTest::newRow("gap filled in part") << QStringList {"1-10", "20", "14-15"} << "1-10,14-15,20"
                                            << "11-13,16-19" << AddResult {2, 0, 0, 0, true};
        // Older draws also leave a gap between them and the held ones: 96-99.
        QTest::newRow("older draws") << QStringList {"100-110", "90-95"} << "90-95,100-110"
                                     << "96-99" << AddResult {6, 0, 0, 0, true};
        QTest::newRow("duplicates in one batch") << QStringList {"1-5,3,5"} << "1-5"
                                                 << "" << AddResult {5, 2, 0, 0, true};
        QTest::newRow("conflicting numbers") << QStringList {"1-5", "c3,6"} << "1-6"
                                             << "" << AddResult {1, 0, 1, 0, true};
        QTest::newRow("no draw") << QStringList {"1-3", "x,4"} << "1-4"
                                 << "" << AddResult {1, 0, 0, 1, true};
    }
    void addDraws()
    {
        QFETCH(QStringList, batches);
        QFETCH(QString, archived);
        QFETCH(QString, gaps);
        QFETCH(AddResult, last);
        DrawArchive archive;
        // SQLite's in-memory database: every run starts empty and leaves no file.
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        AddResult result;
        for (const QString &batch : batches)
            result = archive.addDraws(drawsOf(batch), 1000);
        QCOMPARE(result, last);
        QCOMPARE(issuesText(archive), archived);
        QCOMPARE(gapsText(archive.gaps()), gaps);
        // A conflicting draw leaves the first numbers in place.
        const QList<ArchivedDraw> three = archive.draws({std::nullopt, 1, QStringLiteral("3"), {}});
        // Only archives starting at issue 1 are checked. numbersOf repeats every ten issues, so
        // any issue ending in 3 carries the same numbers as issue 3.
        if (archived.startsWith(QStringLiteral("1-")))
            QCOMPARE(three.value(0).numbers, numbersOf(3));
        // The row keeps the texts as the service wrote them.
        const ArchivedDraw newest = archive.draws({std::nullopt, 1, {}, {}}).value(0);
        // The newest row must come back field for field as drawOf built it, so nothing stored is
        // rewritten.
        QCOMPARE(newest, drawOf(newest.issue.toLongLong()));
    }

    void bounded()
    {
        ArchiveOptions options;
        options.mostDraws = 100;
        DrawArchive archive(options);
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        // 1-10 and 15-100 make 96 draws and the gap 11-14.
        archive.addDraws(drawsOf(QStringLiteral("1-10,15-100")), 1);
        // shown(3, 4) lies below the issues kept after the trim, shown(120, 120) above them; only
        // the second survives.
        archive.recordForecasts({shown(3, 4), shown(120, 120)});
        QCOMPARE(archive.gaps().size(), 1);
        // 30 more make 126. Keeping the newest 100 leaves 31-130, so the gap below 31 is dropped
        // too.
        archive.addDraws(drawsOf(QStringLiteral("101-130")), 2);
        QCOMPARE(archive.drawCount(), qint64(100));
        QCOMPARE(archive.oldestIssue(), std::optional<qint64>(31));
        QCOMPARE(archive.newestIssue(), std::optional<qint64>(130));
        QVERIFY(archive.gaps().isEmpty());
        // Forecasts of dropped issues go with them.
        QCOMPARE(archive.recordRows().size(), 1);
    }

    // Forecasts shown, then draws: how each comes out, and at which issue.
    void resolve_data()
    {
        QTest::addColumn<QString>("draws");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("final");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("at");

        // The table carries outcomes as ints, taken from the enum values here.
        const int open = int(ForecastOutcome::open);
        const int missed = int(ForecastOutcome::missed);
        const int hit = int(ForecastOutcome::hit);
        const int undecided = int(ForecastOutcome::undecided);
        // 07 comes in the first five places at the issues ending in 2 to 6.
        QTest::newRow("hit at once") << "1-12" << 12LL << 12LL << singlePlan << false << hit << 12LL;
        QTest::newRow("missed") << "1-17" << 17LL << 17LL << singlePlan << false << missed << 17LL;
        // Issues 20 and 21 put 07 in places 7 and 6. Issue 22 puts it fifth, so the hit comes at
        // the span's last issue.
        QTest::newRow("hit at the third issue")
            << "1-22" << 20LL << 22LL << singlePlan << false << hit << 22LL;
        // Issues 27, 28 and 29 put 07 in places 10, 9 and 8, so the forecast is missed once 29 is
        // drawn.
        QTest::newRow("missed over three") << "1-29" << 27LL << 29LL << singlePlan << false << missed << 29LL;
        QTest::newRow("span still running") << "1-28" << 27LL << 29LL << singlePlan << false << open << 0LL;
        QTest::newRow("not drawn yet") << "1-10" << 11LL << 11LL << singlePlan << false << open << 0LL;
        // Issue 8 is missing, and in the live pass the span stays open.
        QTest::newRow("gap while running") << "1-7,9" << 7LL << 9LL << singlePlan << false << open << 0LL;
        // In the final pass a missing issue inside the span makes the forecast undecided, at that
        // issue.
        QTest::newRow("gap at the next start")
            << "1-7,9" << 7LL << 9LL << singlePlan << true << undecided << 8LL;
        // Issue 2 already hits before the missing issue 3, so the gap does not matter.
        QTest::newRow("hit before a gap") << "1-2,4" << 2LL << 4LL << singlePlan << true << hit << 2LL;
        QTest::newRow("unknown plan while running")
            << "1-12" << 12LL << 12LL << "无名计划" << false << open << 0LL;
        // A plan the judge does not know stays open in the live pass. In the final pass it is
        // undecided, at its last issue.
        QTest::newRow("unknown plan at the next start")
            << "1-12" << 12LL << 12LL << "无名计划" << true << undecided << 12LL;
        // Another plan name with the same forecast "07" is judged by its own rule, which counts
        // issue 12 as missed.
        QTest::newRow("another rule") << "1-12" << 12LL << 12LL << "冠军单双" << false << missed << 12LL;
    }
    void resolve()
    {
        QFETCH(QString, draws);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QString, plan);
        QFETCH(bool, final);
        QFETCH(int, outcome);
        QFETCH(qint64, at);
        DrawArchive archive;
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        // recordForecasts returns how many rows it newly wrote, so the same forecast a second time
        // writes none.
        QCOMPARE(archive.recordForecasts({shown(first, last, QStringLiteral("07"), plan)}), 1);
        QCOMPARE(archive.recordForecasts({shown(first, last, QStringLiteral("07"), plan)}), 0); // once
        archive.addDraws(drawsOf(draws), 1);
        archive.resolveForecasts(ruleJudge(), final ? DrawArchive::Pass::final : DrawArchive::Pass::live);
        const QList<RecordRow> rows = archive.recordRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(int(rows.first().outcome), outcome);
        QCOMPARE(rows.first().outcomeIssue.value_or(0), at);
        // A decided forecast stays decided.
        archive.addDraws(drawsOf(QStringLiteral("1-40")), 2);
        archive.resolveForecasts(ruleJudge(), DrawArchive::Pass::final);
        // The 1-40 batch fills every gap and completes every span, so open rows may change. Only
        // decided rows must stay equal.
        if (outcome != int(ForecastOutcome::open))
            QCOMPARE(archive.recordRows(), rows);
    }

    void planFigures()
    {
        // Outcomes in the order shown: h hit, m missed, o open, u undecided.
        const QString outcomes = QStringLiteral("hmmhmmmhhoumhm");
        // Rows are built straight from the outcome letters, without an archive.
        QList<RecordRow> rows;
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            RecordRow row;
            row.shown = shown(i + 1, i + 1);
            row.outcome = outcomes.at(i) == u'h' ? ForecastOutcome::hit
                : outcomes.at(i) == u'm'         ? ForecastOutcome::missed
                : outcomes.at(i) == u'o'         ? ForecastOutcome::open
                                                 : ForecastOutcome::undecided;
            rows.append(row);
        }
        // 14 forecasts: 5 hits, 7 misses, 1 open and 1 undecided. The longest miss run is at
        // places 5 to 7, and the single miss after the last hit is the current run.
        const PlanFigures figures = DrawArchive::figuresOf(singlePlan, 0, rows);
        QCOMPARE(figures.forecasts, 14);
        QCOMPARE(figures.hits, 5);
        QCOMPARE(figures.misses, 7);
        QCOMPARE(figures.open, 1);
        QCOMPARE(figures.undecided, 1);
        QCOMPARE(figures.longestMisses, 3);
        QCOMPARE(figures.currentMisses, 1);
        QCOMPARE(figures.since, std::optional<qint64>(rows.first().shown.shownAt));
        // The rate counts decided forecasts only: 5 of 12 is 41.666…, given to two places.
        QCOMPARE(figures.hitRate, std::optional<double>(41.67));
        QCOMPARE(
            figures.recentRates.at(0), std::optional<double>(41.67)); // fewer than 20 decided: all of them
        QVERIFY(!DrawArchive::figuresOf(singlePlan, 0, {}).hitRate);

        // The newest 20 of 30 decided: the last 20 (10 hits among them).
        rows.clear();
        for (int i = 0; i < 30; ++i) {
            RecordRow row;
            // Hits at 0-9 and then at even i: 10 of the last 20, and 20 of all 30. The second
            // recent rate equals the whole rate here.
            row.outcome = i < 10 || i % 2 == 0 ? ForecastOutcome::hit : ForecastOutcome::missed;
            rows.append(row);
        }
        const PlanFigures longer = DrawArchive::figuresOf(singlePlan, 0, rows);
        QCOMPARE(longer.recentRates.at(0), std::optional<double>(50.0));
        QCOMPARE(longer.recentRates.at(1), std::optional<double>(66.67));
        QCOMPARE(longer.hitRate, std::optional<double>(66.67));
    }

    // The figures against a count made here the plain way, over random draws and several windows.
    void trends()
    {
        DrawArchive archive;
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        // A fixed seed makes the draws the same on every run.
        QRandomGenerator random(28);
        QList<QList<int>> drawn; // newest first
        QList<ArchivedDraw> draws;
        for (qint64 issue = 1; issue <= 600; ++issue) {
            // Six multiples of 97 up to 600 are skipped, so 594 draws are stored and the newest is
            // still 600.
            if (issue % 97 == 0)
                continue; // a gap: not counted
            QList<int> numbers {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            // Fisher–Yates shuffle of 1 to 10.
            for (qsizetype i = numbers.size() - 1; i > 0; --i)
                numbers.swapItemsAt(i, random.bounded(int(i + 1)));
            QStringList texts;
            for (int n : numbers)
                texts.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
            draws.append(drawOf(issue, texts.join(u',')));
            drawn.prepend(numbers);
        }
        archive.addDraws(draws, 1);
        // 0 asks for all draws, and a window past 594 holds 594.
        for (const int window : {1, 7, 50, 100, 500, 0}) {
            const TrendFigures figures = archive.trends(window);
            const qsizetype n = window == 0 ? drawn.size() : qMin<qsizetype>(window, drawn.size());
            QCOMPARE(qsizetype(figures.draws), n);
            QCOMPARE(figures.lastIssue, std::optional<qint64>(600));
            for (int place = 1; place <= 10; ++place) {
                PlaceShape shape;
                for (qsizetype i = 0; i < n; ++i) {
                    const int number = drawn.at(i).at(place - 1);
                    // Above 5 counts as big. The shape of each place is counted over the newest n
                    // draws.
                    ++(number > 5 ? shape.big : shape.small);
                    ++(number % 2 ? shape.odd : shape.even);
                }
                QCOMPARE(figures.shapes.at(place - 1), shape);
                for (int number = 1; number <= 10; ++number) {
                    NumberTrend expected;
                    qint32 run = 0;
                    bool seen = false;
                    // Walking from newest to oldest: since counts the draws before the number
                    // first shows at this place, and longestRun is the longest stretch of draws
                    // without it, wherever that stretch lies.
                    for (qsizetype i = 0; i < n; ++i) {
                        if (drawn.at(i).at(place - 1) == number) {
                            ++expected.count;
                            seen = true;
                            run = 0;
                        } else {
                            expected.since += seen ? 0 : 1;
                            expected.longestRun = qMax(expected.longestRun, ++run);
                        }
                    }
                    QCOMPARE(figures.at(place, number), expected);
                }
            }
        }
    }

    // An unusable file is moved aside under a dated name and a new archive started; a file that is
    // not the user's own, a link or a newer client's archive is left alone and not used.
    void files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("movedAs"); // empty: not used, left as it is
        // movedAs is the word put into the moved file's name.
        QTest::newRow("not SQLite") << "text"
                                    << "not-sqlite";
        QTest::newRow("another program's database") << "foreign"
                                                    << "foreign";
        QTest::newRow("damaged") << "damaged"
                                 << "damaged";
        QTest::newRow("locked") << "locked"
                                << "locked";
        QTest::newRow("link") << "link"
                              << "";
        QTest::newRow("written by others") << "shared"
                                           << "";
        QTest::newRow("another user's") << "other-user"
                                        << "";
        QTest::newRow("newer client") << "newer"
                                      << "";
    }
    void files()
    {
        QFETCH(QString, kind);
        QFETCH(QString, movedAs);
        QTemporaryDir folder;
        const QString path = folder.filePath(DrawArchive::fileName());
        // makeArchive writes a valid archive of 300 draws at path, the base for the kinds that
        // spoil or restrict a good file.
        const auto makeArchive = [&] {
            DrawArchive archive;
            QVERIFY(archive.open(path));
            archive.addDraws(drawsOf(QStringLiteral("1-300")), 1);
        };
        std::optional<QSqlDatabase> holder;
        if (kind == QStringLiteral("text")) {
            // The text is repeated 100 times, so the file is not tiny but is no database.
            QVERIFY(test::writeBytes(path, QByteArray("期号,号码\n1,2\n").repeated(100)));
        } else if (kind == QStringLiteral("foreign")) {
            QVERIFY(writeForeignDatabase(path));
        } else if (kind == QStringLiteral("damaged")) {
            makeArchive();
            QByteArray bytes = test::readBytes(path);
            QVERIFY(bytes.size() > 8192);
            // Pages after the first: the header still reads, the tables do not.
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, '\x5a'));
            QVERIFY(test::writeBytes(path, bytes));
        } else if (kind == QStringLiteral("locked")) {
            makeArchive();
            // A second connection takes an exclusive lock and keeps a write transaction open, so
            // the archive under test cannot get at the file.
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder->setDatabaseName(path);
            QVERIFY(holder->open());
            QSqlQuery hold(*holder);
            QVERIFY(hold.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(hold.exec(QStringLiteral("DELETE FROM gaps")));
        } else if (kind == QStringLiteral("link")) {
            QVERIFY(test::writeBytes(folder.filePath(QStringLiteral("elsewhere")), {}));
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere")), path));
        } else if (kind == QStringLiteral("shared")) {
            makeArchive();
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOther));
        } else if (kind == QStringLiteral("other-user")) {
            makeArchive();
#ifndef Q_OS_WIN
            // Only root can change a file's owner; without root the case ends through
            // MAROVANE_HOST_MISSING.
            if (::getuid() != 0)
                MAROVANE_HOST_MISSING("giving a file to another user takes root");
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
#endif
        } else if (kind == QStringLiteral("newer")) {
            makeArchive();
            // Opening once first gives the file its current layout, and the version is then raised
            // past it through a separate connection.
            DrawArchive archive;
            QVERIFY(archive.open(path));
            archive.close();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
            db.close();
            // The handle is dropped before removeDatabase, so the connection is no longer in use
            // when it is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        }
        // Whether the file is left alone or moved, these bytes must come back identical.
        const QByteArray before = test::readBytes(path);

        ArchiveOptions options;
        // The short busy wait makes the locked case give up after 100 ms instead of blocking.
        options.busyTimeoutMs = 100;
        DrawArchive archive(options);
        const bool opened = archive.open(path);
        // For refused kinds, the open fails with a reason and the file is untouched.
        if (movedAs.isEmpty()) {
            QVERIFY(!opened);
            QVERIFY(!archive.errorText().isEmpty());
            QCOMPARE(test::readBytes(path), before);
            QVERIFY(archive.movedAsideTo().isEmpty());
            return;
        }
        QVERIFY2(opened, qPrintable(archive.errorText()));
        const QString moved = archive.movedAsideTo();
        // The moved name is the path, a dot, the kind, a dash, eight digits, a dash and six
        // digits.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(path)
                                        + u'.' + movedAs + QStringLiteral("-\\d{8}-\\d{6}")))
                     .match(moved)
                     .hasMatch(),
            qPrintable(moved));
        QCOMPARE(test::readBytes(moved), before);
        QCOMPARE(archive.drawCount(), qint64(0));
        // The fresh archive in the old place is empty and takes writes.
        QCOMPARE(archive.addDraws(drawsOf(QStringLiteral("1-3")), 1).added, 3);
        // The lock is released only here, after the archive has moved the locked file aside.
        if (holder) {
            holder->close();
            holder.reset();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        }
    }

    // A child process writing one draw per transaction is killed at random moments: each time the file
    // opens as it is, and holds every committed draw once, in order, with nothing made up.
    void killMidWrite()
    {
#ifdef Q_OS_WIN
        QSKIP("SIGKILL is POSIX");
#endif
        QTemporaryDir folder;
        const QString path = folder.filePath(DrawArchive::fileName());
        qint64 committed = 0;
        // Three rounds, each killed after at least that many committed draws.
        for (const int wanted : {40, 150, 400}) {
            // Each round starts with no file, and with no SQLite write-ahead log or shared-memory
            // file.
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            QProcess writer;
            // The test executable runs again as the writer, and main() sends it to
            // writeUntilKilled.
            writer.start(
                QCoreApplication::applicationFilePath(), {QStringLiteral("--write-until-killed"), path});
            QVERIFY(writer.waitForStarted());
            QByteArray out;
            QDeadlineTimer deadline(60000);
            // Reading stops once enough lines have come, 60 s have passed or the child has
            // stopped.
            while (
                out.count('\n') < wanted && !deadline.hasExpired() && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(1000);
                out += writer.readAllStandardOutput();
            }
            // On POSIX this sends SIGKILL, so the child gets no chance to finish a transaction.
            writer.kill(); // SIGKILL
            QVERIFY(writer.waitForFinished(10000));
            out += writer.readAllStandardOutput();
            const QList<QByteArray> lines = out.trimmed().split('\n');
            // The last printed issue is the newest one the child knew to be committed.
            committed = lines.last().toLongLong();
            QVERIFY2(committed >= wanted, out.right(200).constData());

            DrawArchive archive;
            QVERIFY2(archive.open(path), qPrintable(archive.errorText()));
            QVERIFY(archive.movedAsideTo().isEmpty());
            const qint64 count = archive.drawCount();
            // The draw being written when the kill came may be in too.
            QVERIFY(count == committed || count == committed + 1);
            QCOMPARE(issuesText(archive), QStringLiteral("1-%1").arg(count));
            QVERIFY(archive.gaps().isEmpty());
            // Each committed round recorded one new forecast, so there are at least as many record
            // rows.
            QVERIFY(archive.recordRows().size() >= committed);
            // It goes on where it stopped.
            QCOMPARE(archive.addDraws({drawOf(count + 1)}, 1).added, 1);
        }
    }

    // A write the file refuses (full) changes nothing, the archive stays readable and takes writes
    // again once there is room; on the archive's thread the client just goes on.
    void fullDisk()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(DrawArchive::fileName());
        {
            DrawArchive archive;
            QVERIFY(archive.open(path));
            archive.addDraws(drawsOf(QStringLiteral("1-20")), 1);
            QVERIFY(archive.setPageLimit(1)); // below the size it has: no page more
            // The refused batch adds nothing at all, not even the draws that might have fit.
            const AddResult refused = archive.addDraws(drawsOf(QStringLiteral("21-2000")), 2);
            QVERIFY(!refused.written);
            QCOMPARE(refused.added, 0);
            QCOMPARE(archive.drawCount(), qint64(20));
            QVERIFY(archive.setPageLimit(0));
            // With the limit back at 0, all 1980 draws from 21 to 2000 go in.
            QCOMPARE(archive.addDraws(drawsOf(QStringLiteral("21-2000")), 3).added, 1980);
        }
        ArchiveOptions options;
        options.mostPages = 1;
        // With a limit of one page, the writer's next batch fails; its status counts the failure
        // and stays open.
        ArchiveWriter writer(path, ruleJudge(), options);
        writer.addDraws(drawsOf(QStringLiteral("2001-3000")), 4, true);
        QVERIFY(writer.waitForIdle(30000));
        QVERIFY(writer.status().open);
        QCOMPARE(writer.status().writeFailures, 1);
        QVERIFY(!writer.status().lastAdded.written);
        // It takes the next calls as before.
        writer.recordForecasts({shown(3001, 3001)});
        // The writer goes idle again after these calls, so it still handles work after a failed
        // write.
        writer.addDraws({drawOf(3001)}, 5, false);
        QVERIFY(writer.waitForIdle(30000));
    }

    // The client's writer: the start-up history, the forecasts shown, a new draw; a reader on the same
    // file sees them at once.
    void writer()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(DrawArchive::fileName());
        {
            // Forecasts for 21, 22-23 and 26-27 are recorded before the writer starts.
            DrawArchive earlier;
            QVERIFY(earlier.open(path));
            earlier.addDraws(drawsOf(QStringLiteral("1-20")), 1);
            earlier.recordForecasts({shown(21, 21), shown(22, 23), shown(26, 27)});
        }
        // The writer is given the judge and resolves forecasts itself; no resolveForecasts call
        // follows.
        ArchiveWriter writer(path, ruleJudge());
        // Off from 21 to 39: the history reaches back to 26 only.
        writer.addDraws(drawsOf(QStringLiteral("26-75")), 100, true);
        writer.recordForecasts({shown(76, 76)});
        writer.addDraws({drawOf(76)}, 200, false);
        QVERIFY(writer.waitForIdle(30000));
        QVERIFY(writer.status().open);
        // lastAdded reports the latest batch, the single draw 76.
        QCOMPARE(writer.status().lastAdded.added, 1);

        ArchiveOptions options;
        // A read-only archive on the file the writer used.
        options.readOnly = true;
        DrawArchive reader(options);
        QVERIFY(reader.open(path));
        // Issues 21 to 25 were never offered, because the history reached back only to 26.
        QCOMPARE(issuesText(reader), QStringLiteral("1-20,26-76"));
        QCOMPARE(gapsText(reader.gaps()), QStringLiteral("21-25"));
        QList<int> outcomes;
        for (const RecordRow &row : reader.recordRows())
            outcomes.append(int(row.outcome));
        // 21 and 22 to 23 fell in the gap; 26 to 27 hit at 26; 76 hit.
        QCOMPARE(outcomes, (QList<int> {3, 3, 2, 2}));
        QCOMPARE(reader.recordRows().at(2).outcomeIssue, std::optional<qint64>(26));
        const PlanFigures figures = reader.planFigures(singlePlan);
        QCOMPARE(figures.forecasts, 4);
        QCOMPARE(figures.hits, 2);
        QCOMPARE(figures.undecided, 2);
        // Undecided forecasts are left out of the rate: 2 hits of 2 decided.
        QCOMPARE(figures.hitRate, std::optional<double>(100.0));
        // With 2 as the second argument, only two of the four forecasts are counted.
        QCOMPARE(reader.planFigures(singlePlan, 2).forecasts, 2);
        const QList<RecordRow> newest = reader.newestRecordRows(singlePlan, 0, 3);
        QCOMPARE(newest.size(), 3);
        // Newest first, so the forecast for 76 leads.
        QCOMPARE(newest.first().shown.firstIssue, 76);
        // The reader changes nothing.
        QVERIFY(!reader.addDraws({drawOf(77)}, 1).written);
    }

    // The CSV a spreadsheet opens: byte-order mark, column names, one row per draw, formulas kept as
    // text; read back, it gives the same draws.
    void csv()
    {
        DrawArchive archive;
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        QList<ArchivedDraw> draws = drawsOf(QStringLiteral("1-5"));
        // A formula in the record id must come out as text.
        draws[0].recordId = QStringLiteral("=HYPERLINK(\"x\",\"y\")");
        // A comma, quotes and a line break in one field, which the CSV must quote.
        draws[1].drawTime = QStringLiteral("2026-03-04 05:06:07, \"quoted\"\nline");
        // A draw without a UTC time.
        draws[2].drawUtc.reset();
        archive.addDraws(draws, 1);
        // The "-3" forecast starts with a minus, which the record CSV also writes with a leading
        // apostrophe.
        archive.recordForecasts({shown(6, 7), shown(8, 8, QStringLiteral("-3"))});
        archive.addDraws({drawOf(6)}, 1);
        archive.resolveForecasts(ruleJudge(), DrawArchive::Pass::live);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        QVERIFY(ArchiveCsv::writeDraws(archive, out, error));
        const QByteArray bytes = out.data();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QStringList> rows;
        QVERIFY(ArchiveCsv::parse(bytes, rows, error));
        // A header plus six draws.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.first(), ArchiveCsv::drawColumns());
        // Rows run oldest first, with issue 1 in row 1. drawsOf lists newest first, so the formula
        // put on draws[0] belongs to issue 5 and shows in row 5.
        QCOMPARE(rows.at(1).at(0), QStringLiteral("1"));
        // Column 4 is the first place, and numbersOf(1) starts with 02.
        QCOMPARE(rows.at(1).at(4), QStringLiteral("02")); // 冠军 of issue 1
        QCOMPARE(rows.at(5).at(ArchiveCsv::drawColumns().indexOf(QStringLiteral("记录号"))),
            QStringLiteral("'=HYPERLINK(\"x\",\"y\")"));

        QList<ArchivedDraw> read;
        QVERIFY(ArchiveCsv::readDraws(bytes, read, error));
        DrawArchive copy;
        QVERIFY(copy.open(QStringLiteral(":memory:")));
        QCOMPARE(copy.addDraws(read, 1).added, 6);
        // The comparison covers the newest ten, more than the six held, so every draw must
        // round-trip.
        QCOMPARE(copy.draws({std::nullopt, 10, {}, {}}), archive.draws({std::nullopt, 10, {}, {}}));

        // As a spreadsheet saves it again: place columns without the leading zero, no numbers column.
        const QByteArray saved
            = QStringLiteral("期号,冠军,亚军,季军,第四名,第五名,第六名,第七名,第八名,第九名,第十名\r\n"
                             "9,10,1,2,3,4,5,6,7,8,9\r\n")
                  .toUtf8();
        QVERIFY(ArchiveCsv::readDraws(saved, read, error));
        QCOMPARE(read.size(), 1);
        // 10,1,2,… is numbersOf(9) once each number is padded back to two digits: 10,01,02,…
        QCOMPARE(read.first().numbers, numbersOf(9));
        // The copy holds 1-6, so issue 9 is new.
        QCOMPARE(copy.addDraws(read, 1), (AddResult {1, 0, 0, 0, true})); // without time or record id
        // Unknown columns are refused, and so is an unclosed quote on the next line.
        QVERIFY(!ArchiveCsv::readDraws("a,b\r\n1,2\r\n", read, error));
        QVERIFY(!ArchiveCsv::parse("\"open", rows, error));

        QBuffer record;
        record.open(QIODevice::WriteOnly);
        QVERIFY(ArchiveCsv::writeRecord(archive, record, error));
        QVERIFY(ArchiveCsv::parse(record.data(), rows, error));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first(), ArchiveCsv::recordColumns());
        QCOMPARE(
            rows.at(1), (QStringList {singlePlan, "2", "07", "6", "7", "2026-03-04 04:53:26", "中", "6"}));
        QCOMPARE(rows.at(2).at(2), QStringLiteral("'-3"));
        // Issue 8 was never drawn, so the second forecast is still open.
        QCOMPARE(rows.at(2).at(6), QStringLiteral("等开"));
    }

    void searchPages()
    {
        DrawArchive archive;
        QVERIFY(archive.open(QStringLiteral(":memory:")));
        QList<ArchivedDraw> draws = drawsOf(QStringLiteral("1-250"));
        for (ArchivedDraw &draw : draws)
            draw.drawTime = QStringLiteral("2026-03-%1 10:00:00")
                                .arg(draw.issue.toInt() % 3 + 1, 2, 10, QLatin1Char('0'));
        archive.addDraws(draws, 1);
        // Page after page, newest first, with no row twice.
        QList<ArchivedDraw> all;
        DrawQuery query;
        query.limit = 100;
        // Each page starts below the issue of the previous page's last row: 100, 100 and 50 rows,
        // and then an empty page ends the loop.
        for (QList<ArchivedDraw> page = archive.draws(query); !page.isEmpty(); page = archive.draws(query)) {
            all += page;
            query.beforeIssue = page.last().issue.toLongLong();
        }
        QCOMPARE(all.size(), 250);
        QCOMPARE(all.first().issue, QStringLiteral("250"));
        QCOMPARE(all.last().issue, QStringLiteral("1"));

        DrawQuery byIssue;
        byIssue.issueContains = QStringLiteral("24");
        QCOMPARE(archive.drawCount(byIssue), qint64(13)); // 24, 124, 224, 240 to 249
        DrawQuery byDate;
        byDate.date = QStringLiteral("2026-03-02");
        // Day 02 holds the issues with issue % 3 == 1, that is 1, 4, …, 250: 84 of them.
        QCOMPARE(archive.drawCount(byDate), qint64(84));
        byDate.issueContains = QStringLiteral("24");
        byDate.limit = 3;
        QCOMPARE(archive.draws(byDate).size(), 3);
        // Among the issues containing 24, day 02 has 124, 241, 244 and 247. Newest first, the
        // three returned are 247, 244 and 241.
        QCOMPARE(archive.draws(byDate).first().issue, QStringLiteral("247"));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Exactly two arguments starting with this flag make the process the kill test's child writer
    // instead of running the tests.
    if (argc == 3 && QByteArray(argv[1]) == "--write-until-killed")
        return writeUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestArchive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive.moc"
