#pragma once

#include "ForecastRule.h"

#include <QList>

namespace marovane {

// One group of numbers for each of the first places (前3名5*5*5注); a hit only when every place's
// drawn number lies in that place's group.
class TopNComboRule final : public ForecastRule
{
public:
    explicit TopNComboRule(RandomGenerator &random);

    // groupsText holds the group sizes separated by "*" (5*5*5). The name is the title as given.
    // True when every group size lies in 1..10 and the groups stay within the ten places.
    bool configure(qint32 startPlace, const QString &groupsText, const QString &title);

    qint32 startPlace() const { return startPlace_; }
    qint32 groupCount() const { return groupCount_; }
    QList<qint32> groupSizes() const { return groupSizes_; }

    std::unique_ptr<ForecastRule> clone() const override;
    QString 取下期预测(qint32 seed) const override;
    bool 验证预测(const QStringList &numbers, const QString &forecast) const override;
    bool forecastable() const override;

private:
    qint32 startPlace_ = 0;
    qint32 groupCount_ = 0;
    QList<qint32> groupSizes_;
};

} // namespace marovane
