#pragma once

#include "TwoWordRule.h"

namespace marovane {

// A two-word rule over the number in one place (冠军单双, 5号大小).
class PlaceWordRule : public TwoWordRule
{
public:
    // Leaves periods and layout as built (3 and 1). True when the place lies within 1..10.
    bool configure(qint32 place, const QString &name);

    qint32 place() const { return place_; }

    bool forecastable() const override;

protected:
    using TwoWordRule::TwoWordRule;

    bool valueOf(const QStringList &numbers, qint64 &value) const override;

private:
    qint32 place_ = 0;
};

} // namespace marovane
