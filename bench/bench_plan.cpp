// Cost of the plan engine: the start-up replay of fifty draws, processDraw over long runs, which must
// grow linearly with the number of draws, and the reading of the followed plans at start-up.

#include "BenchMain.h"
#include "TestClock.h"
#include "TestDraws.h"
#include "common/TextTable.h"
#include "draws/DrawRecord.h"
#include "plan/PlanChoice.h"
#include "plan/PlanObjects.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"

#include <benchmark/benchmark.h>

using namespace marovane;

namespace {

QStringList shuffledDraws(int count)
{
    QRandomGenerator source(99);
    QStringList draws;
    for (int i = 0; i < count; ++i)
        draws.append(test::randomDraw(source));
    return draws;
}

// The client's objects as start-up sets them up.
struct Client
{
    Client() { board.setup(&box, QStringLiteral("前5独胆")); }

    void registerPlan(qint32 periods)
    {
        setUpPlan(engine, {QStringLiteral("前5独胆"), QStringLiteral("前5独胆"), periods});
    }

    test::TestClock clock {0, 4321};
    DrawHistory history;
    PlanObjects plan {history, clock};
    PlanEngine &engine = plan.engine;
    PlanBoard &board = plan.board;
    PlanTextBuffer box;
};

void startUpReplay(benchmark::State &state)
{
    Client client;
    client.registerPlan(3);
    constexpr int depth = PlanBoard::replayDepth;
    const QStringList draws = shuffledDraws(depth);
    TextTable table;
    table.rows = depth;
    table.columns = 5;
    for (int r = 0; r < depth; ++r)
        table.cells << QString::number(r) << QString::number(733450 - r) << QString() << draws.at(r)
                    << QString::number(1000003 * (r + 1));
    client.history.replaceFromTable(table, depth);
    for (auto _ : state) {
        client.board.replay(3);
        benchmark::DoNotOptimize(client.box.content().size());
    }
}
BENCHMARK(startUpReplay)->Unit(benchmark::kMicrosecond);

// Draws run through the plan the way a replay does (steered, with the following draw's numbers) and,
// for the last one, the way a live draw does; then the plan text and statistics are read once.
void processDraws(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QStringList draws = shuffledDraws(count + 1);
    QStringList issues;
    for (int i = 0; i < count; ++i)
        issues.append(QString::number(100000 + i));
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>();
        client->registerPlan(2);
        state.ResumeTiming();
        for (int i = 0; i + 1 < count; ++i)
            client->engine.processDraw(issues.at(i), draws.at(i), 7919 * (i + 1), draws.at(i + 1));
        client->engine.processDraw(issues.at(count - 1), draws.at(count - 1), 4321, QString());
        benchmark::DoNotOptimize(client->engine.planText(QStringLiteral("前5独胆")).size());
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(processDraws)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One live draw on a plan that already holds `count` records: the engine step plus the board's refresh,
// which writes the whole text into the box. Grows with the plan's size, not with its square.
void liveDrawOnLongPlan(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QStringList draws = shuffledDraws(count + 2);
    Client client;
    client.registerPlan(1);
    for (int i = 0; i < count; ++i)
        client.engine.processDraw(QString::number(100000 + i), draws.at(i), 7919 * (i + 1), draws.at(i + 1));
    DrawRecord draw;
    draw.numbers = draws.at(count);
    int issue = 100000 + count;
    for (auto _ : state) {
        draw.issue = QString::number(issue++);
        client.board.onNewDraw(draw);
        benchmark::DoNotOptimize(client.box.content().size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(liveDrawOnLongPlan)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// The followed plans of the settings file read at start-up: thirty plans of every kind, or a damaged
// value of a hundred names that are all refused (the most a value is read for).
void readFollowedPlans(benchmark::State &state)
{
    QStringList pieces;
    if (state.range(0) == 0) {
        for (int k = 1; k <= 10; ++k)
            pieces << QStringLiteral("%1号车位置:1").arg(k) << QStringLiteral("%1号单双:2").arg(k)
                   << QStringLiteral("前%1名%2注:3")
                          .arg(k)
                          .arg(QStringList(qMax(k, 2), QStringLiteral("5")).join(u'*'));
    } else {
        pieces = QStringList(PlanChoice::mostRead, QStringLiteral("前6独胆:1"));
    }
    const QString value = pieces.join(u',');
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanChoice::parseSettings(value, 3).size());
    state.SetItemsProcessed(state.iterations() * pieces.size());
}
BENCHMARK(readFollowedPlans)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return marovane::bench::runBenchmarks(argc, argv);
}
