/*
 * A place word rule fixed to the small/big pair; clone keeps this kind.
 */
#include "PlaceBigSmallRule.h"

namespace marovane {

PlaceBigSmallRule::PlaceBigSmallRule(RandomGenerator &random)
    : PlaceWordRule(random, Words::SmallBig)
{
}

std::unique_ptr<ForecastRule> PlaceBigSmallRule::clone() const
{
    return std::make_unique<PlaceBigSmallRule>(*this);
}

} // namespace marovane
