/*
 * Runs the second start-up stage. run() registers the plans with the engine, then loadDraws()
 * polls for the newest draw, fetches the recent draws into the history and fills the display
 * before the board replays. Each step awaits the service before the next, and a failed fetch ends
 * the stage with a message and false.
 */
#include "DrawFeed.h"

#include "DrawLog.h"
#include "DrawSource.h"
#include "DrawWatcher.h"
#include "common/MessagePresenter.h"
#include "draws/DrawDisplay.h"
#include "draws/DrawRecord.h"
#include "plan/PlanBoard.h"
#include "plan/PlanSetup.h"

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

QCoro::Task<bool> DrawFeed::run()
{
    if (parts.closeSplash)
        parts.closeSplash();
    const qint32 periods = parts.display.formulaPeriodChoice();
    if (followedPlans.isEmpty()) {
        // Only the single plan takes its period count from the display's choice; followed plans
        // keep their own.
        setUpPlan(parts.engine, {planName, planTitle, periods});
    } else {
        QList<PlanSetup> plans;
        // A followed plan's name also serves as its title.
        for (const FollowedPlan &plan : std::as_const(followedPlans))
            plans.append({plan.name, plan.name, plan.periods});
        setUpPlans(parts.engine, plans);
    }
    const bool loaded = co_await loadDraws();
    co_return loaded;
}

QCoro::Task<bool> DrawFeed::loadDraws()
{
    DrawPair newest;
    parts.display.showPage(pageAddress);
    // The poll's result is not checked: newest stays empty when no draw came, and the choice below
    // handles that case.
    co_await parts.watcher.poll(newest);
    co_await fetchRecentDraws(PlanBoard::replayDepth);
    if (parts.history.isEmpty()) {
        co_await parts.presenter.showMessage(QStringLiteral("获取网络开奖数据失败！"));
        co_return false;
    }
    // Without a newest draw from the start-up poll the display shows the newest draw of the
    // history rather than empty tiles.
    const DrawRecord &shown = newest.latest.issue.isEmpty() ? parts.history.at(0) : newest.latest;
    if (!shown.issue.isEmpty())
        parts.display.showDraw(shown.caption(), shown.numbers);
    // Rows go in from oldest to newest, so the newest ends on top.
    for (int i = parts.history.size() - 1; i >= 0; --i)
        parts.display.addHistoryRow(parts.history.at(i).issue, parts.history.at(i).numbers);
    qCInfo(lcDraws) << "loaded" << parts.history.size() << "recent draws; newest" << shown.issue;
    parts.board.replay(formulaPeriodCount);
    co_return true;
}

QCoro::Task<bool> DrawFeed::fetchRecentDraws(int count)
{
    TextTable table;
    const bool fetched = co_await parts.source.selectDraws(count, table);
    if (!fetched) {
        co_await parts.presenter.showMessage(
            QStringLiteral("查询最近开奖数据失败！") + parts.source.lastError());
        co_return false;
    }
    parts.history.replaceFromTable(table, count);
    co_return true;
}

} // namespace marovane
