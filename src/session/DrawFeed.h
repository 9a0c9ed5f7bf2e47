#pragma once

#include "plan/PlanChoice.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace marovane {

class DrawDisplay;
class DrawHistory;
class DrawSource;
class DrawWatcher;
class MessagePresenter;
class PlanBoard;
class PlanEngine;

// What the draw feed works on; all of it outlives the feed.
struct DrawFeedParts
{
    DrawWatcher &watcher;
    DrawSource &source;
    DrawHistory &history;
    DrawDisplay &display;
    PlanEngine &engine;
    PlanBoard &board;
    MessagePresenter &presenter;
    std::function<void()> closeSplash;
};

// The second start-up stage: sets up the plan engine, opens the service's page, loads the
// newest draw and the most recent draws (as many as a plan replay takes), fills the draw display and the
// history list and lets the plan board rebuild the plan. Its steps are coroutines that await each
// service call in turn.
class DrawFeed
{
public:
    DrawFeed(DrawFeedParts parts, QString planName, QString planTitle, QString pageAddress,
        qint32 formulaPeriodCount);

    // Several plans to follow in place of the one plan, registered in this order, each with its
    // own period count (the board follows the same list).
    void setFollowedPlans(QList<FollowedPlan> plans) { followedPlans = std::move(plans); }

    QCoro::Task<bool> run();
    QCoro::Task<bool> loadDraws();
    // The `count` most recent draws into the history; on failure the message is shown and the
    // history stays as it was.
    QCoro::Task<bool> fetchRecentDraws(int count);

private:
    DrawFeedParts parts;
    QString planName;
    QString planTitle;
    QString pageAddress;
    qint32 formulaPeriodCount;
    QList<FollowedPlan> followedPlans;
};

} // namespace marovane
