/*
 * A place word rule fixed to the odd/even pair; clone keeps this kind.
 */
#include "PlaceOddEvenRule.h"

namespace marovane {

PlaceOddEvenRule::PlaceOddEvenRule(RandomGenerator &random)
    : PlaceWordRule(random, Words::OddEven)
{
}

std::unique_ptr<ForecastRule> PlaceOddEvenRule::clone() const
{
    return std::make_unique<PlaceOddEvenRule>(*this);
}

} // namespace marovane
