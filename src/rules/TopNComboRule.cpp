/*
 * Builds and checks a forecast with one group of numbers per place. configure splits the size text
 * on "*" into group sizes, so "5*5*5" gives three groups of five. 取下期预测 reseeds the shared
 * generator and writes one group per size, joined by commas. 验证预测 splits that text again and
 * checks each place from startPlace_ against its own group. Both verification and configure's
 * result depend on forecastable.
 */
#include "TopNComboRule.h"

#include "NumberPicks.h"
#include "common/TextUtil.h"

#include <algorithm>

namespace marovane {

TopNComboRule::TopNComboRule(RandomGenerator &random)
    : ForecastRule(random)
{
}

bool TopNComboRule::configure(qint32 startPlace, const QString &groupsText, const QString &title)
{
    startPlace_ = startPlace;
    setLayout(2);
    groupSizes_.clear();
    for (const QString &piece : cutText(groupsText, QStringLiteral("*")))
        groupSizes_.append(wholeNumber(piece));
    // The group count is the number of "*"-separated pieces, so it always equals
    // groupSizes_.size(); "5*5*5" gives 3.
    groupCount_ = qint32(groupSizes_.size());
    setName(title);
    // The settings are kept even when this returns false; callers must check the result.
    return forecastable();
}

std::unique_ptr<ForecastRule> TopNComboRule::clone() const
{
    return std::make_unique<TopNComboRule>(*this);
}

QString TopNComboRule::取下期预测(qint32 seed) const
{
    // All groups come from the one seeded sequence, in place order.
    random().seed(seed);
    QStringList groups;
    for (const qint32 size : groupSizes_) {
        QString group;
        // Numbers are written end to end without a separator, so a group of 3, 7 and 10 reads
        // "3710".
        for (const qint32 number : drawDistinctNumbers(random(), size))
            group += QString::number(number);
        groups.append(group);
    }
    return groups.join(QLatin1Char(','));
}

bool TopNComboRule::验证预测(const QStringList &numbers, const QString &forecast) const
{
    if (!forecastable())
        return false;
    const QStringList groups = cutText(forecast, QStringLiteral(","));
    // Groups beyond groupCount_ are ignored; too few is a miss.
    if (groups.size() < groupCount_)
        return false;
    for (qint32 i = 0; i < groupCount_; ++i) {
        // Group i is matched against place startPlace_ + i; a place the draw does not hold makes
        // the whole forecast a miss.
        const QString drawn = numberAt(numbers, startPlace_ + i);
        if (drawn.isEmpty())
            return false;
        const QString digits = QString::number(wholeNumber(drawn));
        const QString &group = groups.at(i);
        // Groups are sorted, so a 1 always stands first; this keeps the 1 of 10 from counting.
        const bool counts
            = digits == QLatin1String("1") ? group.startsWith(QLatin1Char('1')) : group.contains(digits);
        if (!counts)
            return false;
    }
    return true;
}

bool TopNComboRule::forecastable() const
{
    // With start 1 and "5*5*5", places 1..3 and every size 5 must pass; a size of 0 or 11 fails
    // the whole rule.
    return placesInRange(startPlace_, groupCount_)
        && std::all_of(groupSizes_.cbegin(), groupSizes_.cend(), countInRange);
}

} // namespace marovane
