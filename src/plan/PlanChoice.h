#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace marovane {

// One plan the client follows: its name (which is also its title) and its own formula period count.
struct FollowedPlan
{
    QString name;
    qint32 periods = 3;

    bool operator==(const FollowedPlan &) const = default;
};

// The plans a user can follow, named from their parts the way the plan engine reads plan names, and
// the followed plans as the settings file keeps them.
namespace PlanChoice {

// The plan followed when nothing else is chosen.
inline const QString defaultPlan = QStringLiteral("前5独胆");

// Most plans followed at once; a longer list (a hand-edited file) is cut there.
constexpr int mostFollowed = 30;
// Most pieces of a settings value looked at, usable or not, so that a damaged file cannot hold up
// the start with a flood of names to try.
constexpr int mostRead = 100;

// 冠军5胆, 亚军3胆, 季军10胆: `place` 1 to 3, `count` numbers.
QString placePicksName(int place, int count);
// 前3名5*5*5注: one group size per place, from the first place on.
QString topComboName(const QList<int> &groupSizes);
// 3号车位置
QString carPositionName(int car);
// 冠军单双, 季军大小 (`place` 1 to 3 with `placeWord`) or 7号单双 (any place as N号).
QString placeWordName(int place, bool placeWord, bool oddEven);
// 冠亚和值单双, 冠亚和值大小
QString sumWordName(bool oddEven);

// True when the plan engine registers a plan under this name (an engine of its own decides).
bool accepts(const QString &name);

// The settings value: "前5独胆:3,冠军5胆:2", in the order the plans were chosen.
QString settingsText(const QList<FollowedPlan> &plans);
// Reads a settings value: names the engine refuses, repeated names, plans after the mostFollowed-th
// and pieces after the mostRead-th are passed over; a period count that is not 1, 2 or 3 reads as
// `fallbackPeriods`. Empty when nothing usable is left.
QList<FollowedPlan> parseSettings(const QString &text, qint32 fallbackPeriods);
// True for the plan set every existing settings file means: the default plan alone.
bool isDefault(const QList<FollowedPlan> &plans);

} // namespace PlanChoice

} // namespace marovane
