#pragma once

#include "ForecastRule.h"

namespace marovane {

// `count` numbers for one place (冠军5胆: five numbers for the champion); a hit when the number drawn
// in that place is among them.
class PlacePicksRule final : public ForecastRule
{
public:
    explicit PlacePicksRule(RandomGenerator &random);

    // An empty title names the rule after place, count and periods (冠军5胆3期); periods 0 counts as 3.
    // True when the rule can be forecast (place and count within 1..10).
    bool configure(qint32 place, qint32 count, const QString &title, qint32 periods);

    qint32 place() const { return place_; }
    qint32 count() const { return count_; }

    std::unique_ptr<ForecastRule> clone() const override;
    QString 取下期预测(qint32 seed) const override;
    bool 验证预测(const QStringList &numbers, const QString &forecast) const override;
    bool forecastable() const override;

private:
    qint32 place_ = 0;
    qint32 count_ = 0;
};

} // namespace marovane
