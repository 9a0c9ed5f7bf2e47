#pragma once

#include "PlaceWordRule.h"

namespace marovane {

// The small/big word of the number in one place (5号大小).
class PlaceBigSmallRule final : public PlaceWordRule
{
public:
    explicit PlaceBigSmallRule(RandomGenerator &random);

    std::unique_ptr<ForecastRule> clone() const override;
};

} // namespace marovane
