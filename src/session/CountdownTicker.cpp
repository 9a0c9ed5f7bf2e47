#include "CountdownTicker.h"

#include "DrawLog.h"
#include "DrawWatcher.h"
#include "draws/DrawDisplay.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"

namespace marovane {

CountdownTicker::CountdownTicker(
    DrawWatcher &watcher, DrawPair &latestDraw, DrawHistory &history, PlanBoard &board, DrawDisplay &display)
    : watcher(watcher)
    , latestDraw(latestDraw)
    , history(history)
    , board(board)
    , display(display)
{
}

void CountdownTicker::tick()
{
    if (ticks < 2) {
        ++ticks;
        return;
    }
    ticks = 0;
    const QString countdown = watcher.countdownText();
    if (!countdown.isEmpty()) {
        display.showCountdown(countdown);
        return;
    }
    display.showCountdown(QStringLiteral("正在开奖……"));
    // The poll goes on after this handler has returned; while it waits for the service, the
    // watcher turns every later tick's poll away.
    takeNewDraw();
}

QCoro::Task<> CountdownTicker::takeNewDraw()
{
    const bool fresh = co_await watcher.poll(latestDraw);
    if (!fresh)
        co_return;
    const DrawRecord draw = latestDraw.latest;
    display.showDraw(draw.caption(), draw.numbers);
    // A draw already at the head of the history (the start-up load saw it first) is not
    // counted twice.
    if (!history.isEmpty() && history.at(0).issue == draw.issue) {
        qCInfo(lcDraws) << "draw" << draw.issue << "is already in the history";
        co_return;
    }
    qCInfo(lcDraws).noquote() << "new draw " + draw.issue;
    // The history takes the draw before the board: a plan rebuilt from the history (clear, period
    // switch) then includes it.
    history.insertAtHead(draw);
    board.onNewDraw(draw);
    display.addHistoryRow(draw.issue, draw.numbers);
    if (onNewDraw)
        onNewDraw(draw);
}

int CountdownTicker::nextTickDelay(int periodMs)
{
    const qint64 quiet = watcher.msUntilCountdownChanges();
    if (quiet <= 0)
        return periodMs;
    // A moment past the change, so that the tick surely sees the new second.
    ticks = 2;
    return int(quiet) + 2;
}

} // namespace marovane
