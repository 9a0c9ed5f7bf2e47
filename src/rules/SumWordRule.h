#pragma once

#include "TwoWordRule.h"

namespace marovane {

// A two-word rule over the sum of consecutive places (冠亚和值单双: the first two places).
class SumWordRule : public TwoWordRule
{
public:
    // Leaves periods and layout as built (3 and 1). True when the places lie within 1..10.
    bool configure(qint32 startPlace, qint32 placeCount, const QString &name);

    qint32 startPlace() const { return startPlace_; }
    qint32 placeCount() const { return placeCount_; }

    bool forecastable() const override;

protected:
    using TwoWordRule::TwoWordRule;

    bool valueOf(const QStringList &numbers, qint64 &value) const override;

private:
    qint32 startPlace_ = 0;
    qint32 placeCount_ = 0;
};

} // namespace marovane
