#pragma once

#include "common/Clock.h"
#include "plan/PlanChoice.h"
#include "plan/PlanStreaks.h"

#include <QList>
#include <QString>

#include <functional>

namespace marovane {

class DrawHistory;
struct DrawRecord;
class PlanEngine;
class PlanTextSink;

// Connects the plan engine with the plan edit box: hands it every new draw, rebuilds the plans
// from the draw history on request, and writes the shown plan's text with its statistics into the box.
// It follows one plan, or several (each with its own period count) of which one is shown at a time.
class PlanBoard
{
public:
    PlanBoard(PlanEngine &engine, const DrawHistory &history, const Clock &clock = SystemClock::instance());
    PlanBoard(const PlanBoard &) = delete;
    PlanBoard &operator=(const PlanBoard &) = delete;

    // Where the text goes (not owned; null writes nothing) and which plan is shown: the one followed.
    void setup(PlanTextSink *sink, const QString &planTitle);
    // Follows these plans (each registered in the engine under its name), in this order; the first
    // is shown. An empty list changes nothing.
    void follow(const QList<FollowedPlan> &plans);
    const QList<FollowedPlan> &followed() const { return followedPlans; }
    // Shows plan `index` (from 0) of the followed ones and rewrites the box.
    void showPlan(int index);
    int shownIndex() const { return shown; }
    // Called after every write of the box (the window redraws what goes with the text).
    void setRefreshListener(std::function<void()> listener);

    // A new draw: the engine checks the pending forecasts with the uptime as seed, then the box is
    // rewritten.
    void onNewDraw(const DrawRecord &draw);
    // Rewrites the box from the engine's plan and statistics.
    void refresh();
    // Rebuilds the plans from the draw history with the current formula period count.
    void refetch(qint32 formulaPeriodCount);
    // Clears every plan, gives the shown plan `periods` (with one plan followed, every plan) and every
    // other followed plan its own count, runs the replayDepth newest draws through the engine (oldest
    // first, each with the numbers drawn after it) and the newest one as a live draw.
    void replay(qint32 periods);

    // The shown plan's title.
    const QString &planTitle() const { return planTitle_; }
    // What the box shows for followed plan `index` (from 0): the plan text and the statistics lines.
    QString boxText(int index) const;
    PlanStreaks streaks(int index) const;

    // The draws a replay runs through the plans, and so the recent draws the client loads.
    static constexpr int replayDepth = 50;

    // The line below the plan text: "当前计划统计：总计14期，中10期，挂3期，中奖率为71.43%".
    static QString statisticsLine(qint32 total, qint32 hits, qint32 misses);
    // 100 / (total / hits), rounded to two places; 0 without hits.
    static double hitRate(qint32 total, qint32 hits);

private:
    QString boxTextOf(const QString &title) const;

    PlanEngine &engine;
    const DrawHistory &history;
    const Clock &clock;
    PlanTextSink *sink = nullptr;
    QString planTitle_;
    QList<FollowedPlan> followedPlans;
    int shown = 0;
    std::function<void()> refreshed;
};

} // namespace marovane
