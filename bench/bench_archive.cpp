// The draw archive: adding a draw as a new one comes (with the forecasts it decides), the trend
// figures over 500 and over 100,000 draws, the file's size at 100,000 draws, and the memory the
// client holds while it reads them (rows are read on demand, so it must not grow with the archive).

#include "BenchMain.h"
#include "TestDraws.h"
#include "archive/ArchiveWriter.h"
#include "archive/DrawArchive.h"
#include "plan/ForecastCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace marovane;

namespace {

constexpr qint64 firstIssue = 1000001;
constexpr int bigArchive = 100000;

ArchivedDraw drawAt(qint64 issue, QRandomGenerator &source)
{
    ArchivedDraw draw;
    draw.issue = QString::number(issue);
    draw.recordId = QString::number(issue - 1000000);
    draw.drawTime = QStringLiteral("2026-03-04 05:06:07");
    draw.drawUtc = 1772600767 + issue * 300;
    draw.numbers = test::randomDraw(source);
    draw.seed = qint32(source.generate() >> 1);
    return draw;
}

// An archive file of `draws` draws (built once per size and kept for the run), as the client's
// writer leaves it: in batches of a day's draws.
QString archiveOf(int draws)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("draws-%1.sqlite").arg(draws));
    if (QFile::exists(path))
        return path;
    DrawArchive archive;
    if (!archive.open(path))
        qFatal("cannot make %s", qPrintable(path));
    QRandomGenerator source(28);
    QList<ArchivedDraw> batch;
    for (qint64 issue = firstIssue; issue < firstIssue + draws; ++issue) {
        batch.append(drawAt(issue, source));
        if (batch.size() == 288 || issue == firstIssue + draws - 1) {
            archive.addDraws(batch, 1);
            batch.clear();
        }
    }
    return path;
}

qint64 fileBytes(const QString &path)
{
    qint64 total = 0;
    for (const QString &name : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        total += QFileInfo(name).size();
    return total;
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4;
}

DrawArchive::Judge ruleJudge()
{
    auto check = std::make_shared<ForecastCheck>();
    return [check](const QString &plan, const QStringList &numbers, const QString &forecast) {
        return check->isHit(plan, numbers, forecast);
    };
}

// What the archive's thread does with each new draw: add it (one transaction) and decide the
// forecasts it settles (three plans followed, each with a forecast for the coming issue).
void addDraw(benchmark::State &state)
{
    const QString source = archiveOf(bigArchive);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("draws.sqlite"));
    QFile::copy(source, path);
    DrawArchive archive;
    if (!archive.open(path))
        qFatal("cannot open the archive");
    const DrawArchive::Judge judge = ruleJudge();
    QRandomGenerator random(7);
    qint64 issue = firstIssue + bigArchive;
    std::vector<qint64> spentNs;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        archive.recordForecasts({{QStringLiteral("前5独胆"), 1, QStringLiteral("07"), issue, issue, 1},
            {QStringLiteral("冠军5胆"), 2, QStringLiteral("01 02 03 04 05"), issue, issue + 1, 1},
            {QStringLiteral("冠军单双"), 1, QStringLiteral("单"), issue, issue, 1}});
        const ArchivedDraw draw = drawAt(issue, random);
        state.ResumeTiming();
        timer.start();
        const AddResult added = archive.addDraws({draw}, 2);
        archive.resolveForecasts(judge, DrawArchive::Pass::live);
        spentNs.push_back(timer.nsecsElapsed());
        benchmark::DoNotOptimize(added);
        ++issue;
    }
    // The mean carries the WAL's checkpoints, whose sync waits for the disk; the median is a plain add.
    std::sort(spentNs.begin(), spentNs.end());
    const auto at
        = [&](double share) { return double(spentNs.at(size_t(share * double(spentNs.size() - 1)))) / 1e6; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["worst_ms"] = at(1.0);
    state.counters["archived"] = double(archive.drawCount());
}
BENCHMARK(addDraw)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// What the window's thread spends on a new draw: handing it to the archive's thread.
void handDrawToWriter(benchmark::State &state)
{
    QTemporaryDir folder;
    ArchiveWriter writer(folder.filePath(QStringLiteral("draws.sqlite")), ruleJudge());
    QRandomGenerator random(7);
    qint64 issue = firstIssue;
    for (auto _ : state)
        writer.addDraws({drawAt(issue++, random)}, 1, false);
    writer.waitForIdle(60000);
}
BENCHMARK(handDrawToWriter)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The trend figures over the newest N draws of an archive of 100,000.
void trends(benchmark::State &state)
{
    ArchiveOptions options;
    options.readOnly = true;
    DrawArchive archive(options);
    if (!archive.open(archiveOf(bigArchive)))
        qFatal("cannot open the archive");
    for (auto _ : state) {
        const TrendFigures figures = archive.trends(qint32(state.range(0)));
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(trends)->Arg(500)->Arg(bigArchive)->Unit(benchmark::kMillisecond);

// The file's size at 100,000 draws, and the memory reading it takes against an archive of 1,000: the
// same, whatever the archive holds.
void sizeAndMemory(benchmark::State &state)
{
    const QString small = archiveOf(1000);
    const QString big = archiveOf(bigArchive);
    qint64 growthSmall = 0;
    qint64 growthBig = 0;
    for (auto _ : state) {
        for (const auto &[path, growth] : {std::pair {small, &growthSmall}, std::pair {big, &growthBig}}) {
            const qint64 before = residentKiB();
            ArchiveOptions options;
            options.readOnly = true;
            DrawArchive archive(options);
            archive.open(path);
            benchmark::DoNotOptimize(archive.trends(0));
            benchmark::DoNotOptimize(archive.draws({std::nullopt, 100, {}, {}}));
            benchmark::DoNotOptimize(archive.planFigures(QStringLiteral("前5独胆")));
            *growth = qMax(*growth, residentKiB() - before);
        }
    }
    state.counters["file_MB_100k"] = double(fileBytes(big)) / (1024.0 * 1024.0);
    state.counters["rss_growth_kB_1k"] = double(growthSmall);
    state.counters["rss_growth_kB_100k"] = double(growthBig);
}
BENCHMARK(sizeAndMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return marovane::bench::runBenchmarks(argc, argv);
}
