/*
 * Drives the plan engine from the draw history and writes the shown plan's text into a sink.
 * setup, follow and showPlan choose the followed plans and the shown one. onNewDraw and replay
 * feed draws to the engine and end in refresh, which builds the text from the engine's plan text
 * and statistics and then calls the listener. The engine, history and clock are held by reference
 * and must outlive the board.
 */
#include "PlanBoard.h"

#include "common/TextUtil.h"
#include "draws/DrawRecord.h"
#include "plan/PlanEngine.h"
#include "plan/PlanTextSink.h"

namespace marovane {

PlanBoard::PlanBoard(PlanEngine &engine, const DrawHistory &history, const Clock &clock)
    : engine(engine)
    , history(history)
    , clock(clock)
{
}

void PlanBoard::setup(PlanTextSink *textSink, const QString &planTitle)
{
    sink = textSink;
    planTitle_ = planTitle;
    // setup follows only the given plan, with 3 periods.
    followedPlans = {{planTitle, 3}};
    shown = 0;
}

void PlanBoard::follow(const QList<FollowedPlan> &plans)
{
    if (plans.isEmpty())
        return;
    followedPlans = plans;
    shown = 0;
    planTitle_ = plans.first().name;
}

void PlanBoard::showPlan(int index)
{
    if (index < 0 || index >= followedPlans.size())
        return;
    shown = index;
    planTitle_ = followedPlans.at(index).name;
    refresh();
}

void PlanBoard::setRefreshListener(std::function<void()> listener)
{
    refreshed = std::move(listener);
}

void PlanBoard::onNewDraw(const DrawRecord &draw)
{
    // A live draw has no numbers after it, so an empty text is passed, and the uptime serves as
    // seed.
    engine.processDraw(draw.issue, draw.numbers, clock.uptime(), QString());
    refresh();
}

QString PlanBoard::boxTextOf(const QString &title) const
{
    const PlanStatistics statistics = engine.statistics(title);
    return engine.planText(title) + QStringLiteral("\r\n\r\n")
        + statisticsLine(statistics.total, statistics.hits, statistics.misses)
        + QStringLiteral("\r\n彩票有风险，投注需谨慎！");
}

QString PlanBoard::boxText(int index) const
{
    return index >= 0 && index < followedPlans.size() ? boxTextOf(followedPlans.at(index).name) : QString();
}

PlanStreaks PlanBoard::streaks(int index) const
{
    if (index < 0 || index >= followedPlans.size())
        return {};
    // The engine's position 0 means the name is not registered, which gives empty streaks.
    const qint32 position = engine.indexOf(followedPlans.at(index).name);
    return position == 0 ? PlanStreaks() : PlanStreaks::of(engine.entryAt(position));
}

void PlanBoard::refresh()
{
    const QString text = boxTextOf(planTitle_);
    if (sink) {
        sink->setContent(text);
        sink->moveCaretToEnd();
    }
    if (refreshed)
        refreshed();
}

void PlanBoard::refetch(qint32 formulaPeriodCount)
{
    replay(formulaPeriodCount);
}

void PlanBoard::replay(qint32 periods)
{
    engine.clearRecords();
    // The shown plan's count is stored first, so the loop below passes it to the engine with the
    // others.
    if (!followedPlans.isEmpty())
        followedPlans[shown].periods = periods;
    if (followedPlans.size() <= 1) {
        engine.setPlanPeriods(periods, QString(), false);
    } else {
        for (const FollowedPlan &plan : std::as_const(followedPlans))
            engine.setPlanPeriods(plan.periods, plan.name, true);
    }
    // The history holds fifty records or more once loaded; a shorter one is replayed as far as it goes.
    const int depth = qMin(replayDepth, history.size());
    // Index 0 is the newest draw: with depth 50, draws 49 down to 1 are fed, each with the numbers
    // of the draw one index lower, the one drawn after it; draw 0 then goes through onNewDraw.
    for (int k = depth; k >= 2; --k) {
        const DrawRecord &draw = history.at(k - 1);
        engine.processDraw(draw.issue, draw.numbers, draw.seedValue, history.at(k - 2).numbers);
    }
    if (history.isEmpty())
        refresh();
    else
        onNewDraw(history.at(0));
}

QString PlanBoard::statisticsLine(qint32 total, qint32 hits, qint32 misses)
{
    return QStringLiteral("当前计划统计：总计") + QString::number(total) + QStringLiteral("期，中")
        + QString::number(hits) + QStringLiteral("期，挂") + QString::number(misses)
        + QStringLiteral("期，中奖率为") + realText(hitRate(total, hits)) + u'%';
}

double PlanBoard::hitRate(qint32 total, qint32 hits)
{
    // Without a hit (and so without any record) the rate is 0.
    if (hits == 0)
        return 0;
    // A total of 14 with 10 hits gives 100 / 1.4 = 71.428..., so 71.43. The hits test above keeps
    // a total of 0 from yielding 0/0.
    return roundTo(100.0 / (double(total) / double(hits)), 2);
}

} // namespace marovane
