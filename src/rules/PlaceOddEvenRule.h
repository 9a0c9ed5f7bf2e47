#pragma once

#include "PlaceWordRule.h"

namespace marovane {

// The odd/even word of the number in one place (冠军单双).
class PlaceOddEvenRule final : public PlaceWordRule
{
public:
    explicit PlaceOddEvenRule(RandomGenerator &random);

    std::unique_ptr<ForecastRule> clone() const override;
};

} // namespace marovane
