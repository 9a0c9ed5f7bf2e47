#pragma once

#include <QList>
#include <QString>

namespace marovane {

// One plan the client follows: its name (which is also its title) and its own formula period count.
struct FollowedPlan
{
    QString name;
    qint32 periods = 3;

    bool operator==(const FollowedPlan &) const = default;
};

// The followed plans as the settings file keeps them.
namespace PlanChoice {

// Most plans followed at once; a longer list (a hand-edited file) is cut there.
constexpr int mostFollowed = 30;
// Most pieces of a settings value looked at, usable or not, so that a damaged file cannot hold up
// the start with a flood of names to try.
constexpr int mostRead = 100;

// The settings value: "前5独胆:3,冠军5胆:2", in the order the plans were chosen.
QString settingsText(const QList<FollowedPlan> &plans);
// Reads a settings value: names the engine refuses (PlanDescription::parse), repeated names, plans
// after the mostFollowed-th and pieces after the mostRead-th are passed over; a period count that is
// not 1, 2 or 3 reads as `fallbackPeriods`. Names stay as written, since a plan's name seeds its
// forecasts. Empty when nothing usable is left.
QList<FollowedPlan> parseSettings(const QString &text, qint32 fallbackPeriods);
// True for the plan set every existing settings file means: the default plan alone.
bool isDefault(const QList<FollowedPlan> &plans);

} // namespace PlanChoice

} // namespace marovane
