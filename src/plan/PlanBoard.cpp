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
}

void PlanBoard::setEventPump(EventPump pump)
{
    pumpEvents = std::move(pump);
}

void PlanBoard::onNewDraw(const DrawRecord &draw)
{
    engine.processDraw(draw.issue, draw.numbers, clock.uptime(), QString());
    refresh();
}

void PlanBoard::refresh()
{
    const PlanStatistics statistics = engine.statistics(planTitle_);
    const QString text = engine.planText(planTitle_) + QStringLiteral("\r\n\r\n")
        + statisticsLine(statistics.total, statistics.hits, statistics.misses)
        + QStringLiteral("\r\n彩票有风险，投注需谨慎！");
    if (sink) {
        sink->setContent(text);
        sink->moveCaretToEnd();
    }
    pumpEvents();
}

void PlanBoard::refetch(qint32 formulaPeriodCount)
{
    replay(formulaPeriodCount);
}

void PlanBoard::replay(qint32 periods)
{
    engine.clearRecords();
    engine.setPlanPeriods(periods, QString(), false);
    // The history holds fifty records or more once loaded; a shorter one is replayed as far as it goes.
    const int depth = qMin(replayDepth, history.size());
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
    return roundTo(100.0 / (double(total) / double(hits)), 2);
}

} // namespace marovane
