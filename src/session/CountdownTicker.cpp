#include "CountdownTicker.h"

#include "DrawLog.h"
#include "DrawWatcher.h"
#include "draws/DrawDisplay.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"

#include <QScopedValueRollback>

namespace marovane {

CountdownTicker::CountdownTicker(DrawWatcher &watcher, DrawPair &latestDraw, DrawHistory &history,
    PlanBoard &board, DrawDisplay &display, EventPump pumpEvents)
    : watcher(watcher)
    , latestDraw(latestDraw)
    , history(history)
    , board(board)
    , display(display)
    , pumpEvents(std::move(pumpEvents))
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
    pumpEvents();
    // While a new draw is handed on, events run; a tick nested there must not take the next
    // draw before this one is in the history and the list.
    if (handingOn || !watcher.poll(latestDraw))
        return;
    const QScopedValueRollback<bool> handing(handingOn, true);
    // A copy: the handlers that run while events are pumped must not change what is handed on.
    const DrawRecord draw = latestDraw.latest;
    display.showDraw(draw.caption(), draw.numbers);
    pumpEvents();
    // A draw already at the head of the history (the start-up load saw it first) is not
    // counted twice.
    if (!history.isEmpty() && history.at(0).issue == draw.issue) {
        qCInfo(lcDraws) << "draw" << draw.issue << "is already in the history";
        return;
    }
    qCInfo(lcDraws).noquote() << "new draw " + draw.issue;
    // The history takes the draw before the board, whose refresh lets events run: a plan rebuilt
    // from the history there (clear, period switch) then includes it.
    history.insertAtHead(draw);
    board.onNewDraw(draw);
    display.addHistoryRow(draw.issue, draw.numbers);
    if (onNewDraw)
        onNewDraw(draw);
}

int CountdownTicker::nextTickDelay(int periodMs)
{
    const qint64 quiet = watcher.msUntilCountdownChanges();
    if (handingOn || quiet <= 0)
        return periodMs;
    // A moment past the change, so that the tick surely sees the new second.
    ticks = 2;
    return int(quiet) + 2;
}

} // namespace marovane
