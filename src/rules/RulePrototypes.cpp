/*
 * Builds each prototype on the one shared generator, in member declaration order.
 */
#include "RulePrototypes.h"

namespace marovane {

RulePrototypes::RulePrototypes(RandomGenerator &random)
    : placePicks(random)
    , topNCombo(random)
    , carPosition(random)
    , placeOddEven(random)
    , placeBigSmall(random)
    , sumOddEven(random)
    , sumBigSmall(random)
    , singleNumber(random)
{
}

} // namespace marovane
