/*
 * A sum word rule fixed to the odd/even pair; clone keeps this kind.
 */
#include "SumOddEvenRule.h"

namespace marovane {

SumOddEvenRule::SumOddEvenRule(RandomGenerator &random)
    : SumWordRule(random, Words::OddEven)
{
}

std::unique_ptr<ForecastRule> SumOddEvenRule::clone() const
{
    return std::make_unique<SumOddEvenRule>(*this);
}

} // namespace marovane
