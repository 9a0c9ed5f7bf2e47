/*
 * A sum word rule fixed to the small/big pair; clone keeps this kind.
 */
#include "SumBigSmallRule.h"

namespace marovane {

SumBigSmallRule::SumBigSmallRule(RandomGenerator &random)
    : SumWordRule(random, Words::SmallBig)
{
}

std::unique_ptr<ForecastRule> SumBigSmallRule::clone() const
{
    return std::make_unique<SumBigSmallRule>(*this);
}

} // namespace marovane
