#pragma once

#include "SumWordRule.h"

namespace marovane {

// The small/big word of the sum of consecutive places (冠亚和值大小); small up to 5 like a
// single place.
class SumBigSmallRule final : public SumWordRule
{
public:
    explicit SumBigSmallRule(RandomGenerator &random);

    std::unique_ptr<ForecastRule> clone() const override;
};

} // namespace marovane
