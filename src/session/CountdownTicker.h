#pragma once

#include "common/EventPump.h"

#include <QtGlobal>

#include <functional>

namespace marovane {

class DrawDisplay;
class DrawHistory;
struct DrawPair;
struct DrawRecord;
class DrawWatcher;
class PlanBoard;

// The handler of the countdown timer (100 ms). It acts on every third tick: it shows the time
// left and, once the draw is due, shows "正在开奖……" and polls; a new draw is shown, handed to
// the plan board, put at the head of the history and added on top of the history list.
class CountdownTicker
{
public:
    CountdownTicker(DrawWatcher &watcher, DrawPair &latestDraw, DrawHistory &history, PlanBoard &board,
        DrawDisplay &display, EventPump pumpEvents);

    void tick();
    // When the timer should tick next, for a timer of `periodMs`. While the countdown runs nothing
    // changes before its next second: the timer may sleep until then, and that tick acts. Once the
    // draw is due, or while a draw is handed on, the timer keeps its period.
    int nextTickDelay(int periodMs);
    // Told of every new draw once it is in the history, the plan and the list.
    void setNewDrawHandler(std::function<void(const DrawRecord &)> handler)
    {
        onNewDraw = std::move(handler);
    }

    qint32 tickCounter() const { return ticks; }

private:
    DrawWatcher &watcher;
    DrawPair &latestDraw;
    DrawHistory &history;
    PlanBoard &board;
    DrawDisplay &display;
    EventPump pumpEvents;
    std::function<void(const DrawRecord &)> onNewDraw;
    qint32 ticks = 0;
    bool handingOn = false; // a new draw is being shown and handed on
};

} // namespace marovane
