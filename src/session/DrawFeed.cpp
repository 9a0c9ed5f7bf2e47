#include "DrawFeed.h"

#include "DrawLog.h"
#include "DrawSource.h"
#include "DrawWatcher.h"
#include "common/MessagePresenter.h"
#include "draws/DrawDisplay.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanEngine.h"

namespace marovane {

DrawFeed::DrawFeed(
    DrawFeedParts parts, QString planName, QString planTitle, QString pageAddress, qint32 formulaPeriodCount)
    : parts(std::move(parts))
    , planName(std::move(planName))
    , planTitle(std::move(planTitle))
    , pageAddress(std::move(pageAddress))
    , formulaPeriodCount(formulaPeriodCount)
{
}

bool DrawFeed::run()
{
    if (parts.closeSplash)
        parts.closeSplash();
    const qint32 periods = parts.display.formulaPeriodChoice();
    parts.engine.addPlan(planName, planTitle, periods);
    parts.engine.setRecordLimit(0);
    parts.engine.setTargetRate(80);
    parts.engine.setRestartAfterMisses(false);
    return loadDraws();
}

bool DrawFeed::loadDraws()
{
    DrawPair newest;
    pump();
    parts.display.showPage(pageAddress);
    pump();
    parts.watcher.poll(newest);
    fetchRecentDraws(recentCount);
    if (parts.history.isEmpty()) {
        parts.presenter.showMessage(QStringLiteral("获取网络开奖数据失败！"));
        return false;
    }
    // Without a newest draw from the start-up poll the display shows the newest draw of the
    // history rather than empty tiles.
    const DrawRecord &shown = newest.latest.issue.isEmpty() ? parts.history.at(0) : newest.latest;
    if (!shown.issue.isEmpty())
        parts.display.showDraw(shown.caption(), shown.numbers);
    for (int i = parts.history.size() - 1; i >= 0; --i)
        parts.display.addHistoryRow(parts.history.at(i).issue, parts.history.at(i).numbers);
    qCInfo(lcDraws) << "loaded" << parts.history.size() << "recent draws; newest" << shown.issue;
    parts.board.replay(formulaPeriodCount);
    return true;
}

bool DrawFeed::fetchRecentDraws(int count)
{
    TextTable table;
    if (!parts.source.selectDraws(count, table)) {
        parts.presenter.showMessage(QStringLiteral("查询最近开奖数据失败！") + parts.source.lastError());
        return false;
    }
    parts.history.replaceFromTable(table, count);
    return true;
}

void DrawFeed::pump()
{
    if (parts.pumpEvents)
        parts.pumpEvents();
}

} // namespace marovane
