#pragma once

#include "ForecastRule.h"

namespace marovane {

// One number (前5独胆); a hit when it is drawn in any of `placeCount` places from `startPlace` on.
class SingleNumberRule final : public ForecastRule
{
public:
    explicit SingleNumberRule(RandomGenerator &random);

    // Leaves periods and layout as built (3 and 1). True when the places lie within 1..10.
    bool configure(qint32 startPlace, qint32 placeCount, const QString &name);

    qint32 startPlace() const { return startPlace_; }
    qint32 placeCount() const { return placeCount_; }

    std::unique_ptr<ForecastRule> clone() const override;
    QString 取下期预测(qint32 seed) const override;
    bool 验证预测(const QStringList &numbers, const QString &forecast) const override;
    bool forecastable() const override;

private:
    qint32 startPlace_ = 0;
    qint32 placeCount_ = 0;
};

} // namespace marovane
