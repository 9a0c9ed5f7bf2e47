// Twenty plans followed at once against one: the start-up replay and a new draw, each with the
// display (a plain text edit written as the plan edit box writes itself, and the shown plan's
// streaks), which must stay within one frame (16 ms), and the heap the plans take.

#include "BenchMain.h"
#include "TestClock.h"
#include "TestDraws.h"
#include "common/TextTable.h"
#include "draws/DrawRecord.h"
#include "plan/PlanObjects.h"
#include "plan/PlanSetup.h"
#include "plan/PlanTextSink.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace marovane;

namespace {

// Twenty plans of every kind, in the order a user might choose them.
const QStringList twentyPlans {"前5独胆", "冠军5胆", "亚军3胆", "季军7胆", "前3名5*5*5注", "前5名3*3*3*3*3注",
    "1号车位置", "5号车位置", "10号车位置", "冠军单双", "亚军大小", "季军单双", "4号单双", "6号大小",
    "9号单双", "冠亚和值单双", "冠亚和值大小", "冠军9胆", "前2名8*8注", "3号车位置"};

// Written as the plan edit box writes itself.
class EditBox final : public QPlainTextEdit, public PlanTextSink
{
public:
    void setContent(const QString &text) override
    {
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        setPlainText(plain);
    }
    void moveCaretToEnd() override
    {
        moveCursor(QTextCursor::End);
        ensureCursorVisible();
    }
};

// The client's objects with `plans` of the list followed, the box and the strip as the window has them.
struct Client
{
    explicit Client(int plans)
    {
        QList<FollowedPlan> followed;
        QList<PlanSetup> setups;
        for (int i = 0; i < plans; ++i) {
            followed.append({twentyPlans.at(i), 1 + i % 3});
            setups.append({twentyPlans.at(i), twentyPlans.at(i), 1 + i % 3});
        }
        setUpPlans(engine, setups);
        board.setup(&box, twentyPlans.first());
        board.follow(followed);
        board.setRefreshListener([this] { streaks = board.streaks(board.shownIndex()); });
        // Shown, so the text is laid out as in the window.
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.resize(530, 365);
        box.show();

        constexpr int depth = PlanBoard::replayDepth;
        QRandomGenerator source(99);
        TextTable table;
        table.rows = depth;
        table.columns = 5;
        for (int r = 0; r < depth; ++r)
            table.cells << QString::number(r) << QString::number(733450 - r) << QString()
                        << test::randomDraw(source) << QString::number(1000003 * (r + 1));
        history.replaceFromTable(table, depth);
    }

    test::TestClock clock {0, 4321};
    DrawHistory history;
    PlanObjects plan {history, clock};
    PlanEngine &engine = plan.engine;
    PlanBoard &board = plan.board;
    EditBox box;
    PlanStreaks streaks;
};

void startUpReplay(benchmark::State &state)
{
    Client client(int(state.range(0)));
    for (auto _ : state) {
        client.board.replay(1);
        benchmark::DoNotOptimize(client.box.document()->characterCount());
    }
}
BENCHMARK(startUpReplay)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void newDraw(benchmark::State &state)
{
    Client client(int(state.range(0)));
    client.board.replay(1);
    QRandomGenerator source(7);
    DrawRecord draw;
    int issue = 733451;
    for (auto _ : state) {
        draw.issue = QString::number(issue++);
        draw.numbers = test::randomDraw(source);
        client.board.onNewDraw(draw);
        benchmark::DoNotOptimize(client.box.document()->characterCount());
    }
}
BENCHMARK(newDraw)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The heap in use after start-up and a day of draws (300), against the same with no plan at all.
void heapOfPlans(benchmark::State &state)
{
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        {
            Client client(int(state.range(0)));
            client.board.replay(1);
            QRandomGenerator source(7);
            DrawRecord draw;
            for (int i = 0; i < 300; ++i) {
                draw.issue = QString::number(733451 + i);
                draw.numbers = test::randomDraw(source);
                client.board.onNewDraw(draw);
            }
            state.counters["heap_MB"] = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        }
    }
}
BENCHMARK(heapOfPlans)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return marovane::bench::runBenchmarks(argc, argv);
}
