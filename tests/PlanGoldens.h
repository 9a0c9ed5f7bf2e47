#pragma once

// The followed plans of the golden plan texts in tests/data, which the plan tool test and the window
// test both compare with. Each golden text is the box text of every plan, replayed from
// plan-history-50.txt with the uptime `goldenUptime`, the counts as they stand once the window's
// period switch has given plan `switched` its count (it had `countBefore`).

#include "PlanModel.h"

#include <QList>
#include <QPair>
#include <QString>

namespace marovane::test {

struct GoldenPlans
{
    QString file; // in tests/data
    model::FollowedCounts plans; // name and period count, in the order followed
    int switched = 0;
    qint32 countBefore = 0;
};

constexpr qint32 goldenUptime = 31337;

inline const GoldenPlans goldenTwo {QStringLiteral("plan-expected-two.txt"),
    {{QStringLiteral("冠军5胆"), 2}, {QStringLiteral("冠亚和值大小"), 1}}, 1, 3};

inline const GoldenPlans goldenFour {QStringLiteral("plan-expected-four.txt"),
    {{QStringLiteral("前5独胆"), 3}, {QStringLiteral("前2名3*4注"), 1}, {QStringLiteral("7号车位置"), 2},
        {QStringLiteral("季军单双"), 1}},
    2, 3};

} // namespace marovane::test
