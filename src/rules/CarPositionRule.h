#pragma once

#include "ForecastRule.h"

namespace marovane {

// `count` places for one car (3号车位置: where car 3 finishes); a hit when the car finishes in one of
// those places.
class CarPositionRule final : public ForecastRule
{
public:
    explicit CarPositionRule(RandomGenerator &random);

    // An empty title names the rule after the car (3号车位置); periods 0 counts as 3.
    // True when the rule can be forecast (car and count within 1..10).
    bool configure(qint32 car, qint32 count, const QString &title, qint32 periods);

    qint32 car() const { return car_; }
    qint32 count() const { return count_; }

    std::unique_ptr<ForecastRule> clone() const override;
    QString 取下期预测(qint32 seed) const override;
    bool 验证预测(const QStringList &numbers, const QString &forecast) const override;
    bool forecastable() const override;

private:
    qint32 car_ = 0;
    qint32 count_ = 0;
};

} // namespace marovane
