#pragma once

#include "common/Clock.h"
#include "common/EventPump.h"

#include <QString>

namespace marovane {

class DrawHistory;
struct DrawRecord;
class PlanEngine;
class PlanTextSink;

// Connects the plan engine with the plan edit box: hands it every new draw, rebuilds the shown plan
// from the draw history on request, and writes the plan text with its statistics into the box.
class PlanBoard
{
public:
    PlanBoard(PlanEngine &engine, const DrawHistory &history, const Clock &clock = SystemClock::instance());
    PlanBoard(const PlanBoard &) = delete;
    PlanBoard &operator=(const PlanBoard &) = delete;

    // Where the text goes (not owned; null writes nothing) and which plan is shown.
    void setup(PlanTextSink *sink, const QString &planTitle);
    // Lets pending window events run after each write; by default nothing runs.
    void setEventPump(EventPump pump);

    // A new draw: the engine checks the pending forecasts with the uptime as seed, then the box is
    // rewritten.
    void onNewDraw(const DrawRecord &draw);
    // Rewrites the box from the engine's plan and statistics.
    void refresh();
    // Rebuilds the plans from the draw history with the current formula period count.
    void refetch(qint32 formulaPeriodCount);
    // Clears every plan, sets `periods`, runs the replayDepth newest draws through the engine (oldest
    // first, each with the numbers drawn after it) and the newest one as a live draw.
    void replay(qint32 periods);

    const QString &planTitle() const { return planTitle_; }

    // The draws a replay runs through the plans, and so the recent draws the client loads.
    static constexpr int replayDepth = 50;

    // The line below the plan text: "当前计划统计：总计14期，中10期，挂3期，中奖率为71.43%".
    static QString statisticsLine(qint32 total, qint32 hits, qint32 misses);
    // 100 / (total / hits), rounded to two places; 0 without hits.
    static double hitRate(qint32 total, qint32 hits);

private:
    PlanEngine &engine;
    const DrawHistory &history;
    const Clock &clock;
    PlanTextSink *sink = nullptr;
    QString planTitle_;
    EventPump pumpEvents;
};

} // namespace marovane
