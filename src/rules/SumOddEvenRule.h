#pragma once

#include "SumWordRule.h"

namespace marovane {

// The odd/even word of the sum of consecutive places (冠亚和值单双).
class SumOddEvenRule final : public SumWordRule
{
public:
    explicit SumOddEvenRule(RandomGenerator &random);

    std::unique_ptr<ForecastRule> clone() const override;
};

} // namespace marovane
