#pragma once

#include <QtGlobal>

#include <QCoroTask>

#include <functional>

namespace marovane {

class DrawDisplay;
class DrawHistory;
struct DrawPair;
struct DrawRecord;
class DrawWatcher;
class PlanBoard;

// The handler of the countdown timer (100 ms). It acts on every third tick: it shows the time
// left and, once the draw is due, shows "正在开奖……" and starts a poll, then returns. When the poll
// brings a new draw, it is shown, put at the head of the history, handed to the plan board and
// added on top of the history list, in that order.
class CountdownTicker
{
public:
    CountdownTicker(DrawWatcher &watcher, DrawPair &latestDraw, DrawHistory &history, PlanBoard &board,
        DrawDisplay &display);

    void tick();
    // When the timer should tick next, for a timer of `periodMs`. While the countdown runs nothing
    // changes before its next second: the timer may sleep until then, and that tick acts. Once the
    // draw is due the timer keeps its period.
    int nextTickDelay(int periodMs);
    // Told of every new draw once it is in the history, the plan and the list.
    void setNewDrawHandler(std::function<void(const DrawRecord &)> handler)
    {
        onNewDraw = std::move(handler);
    }

    qint32 tickCounter() const { return ticks; }

private:
    // The poll of a due draw and, when it brings a new one, its hand-on.
    QCoro::Task<> takeNewDraw();

    DrawWatcher &watcher;
    DrawPair &latestDraw;
    DrawHistory &history;
    PlanBoard &board;
    DrawDisplay &display;
    std::function<void(const DrawRecord &)> onNewDraw;
    qint32 ticks = 0;
};

} // namespace marovane
