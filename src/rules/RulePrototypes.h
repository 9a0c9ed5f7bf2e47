#pragma once

#include "CarPositionRule.h"
#include "PlaceBigSmallRule.h"
#include "PlaceOddEvenRule.h"
#include "PlacePicksRule.h"
#include "SingleNumberRule.h"
#include "SumBigSmallRule.h"
#include "SumOddEvenRule.h"
#include "TopNComboRule.h"

namespace marovane {

// One prototype of every rule kind, built at start-up in this order. A plan configures the prototype
// of its kind and keeps a clone; the prototypes themselves never stand in a plan.
struct RulePrototypes
{
    explicit RulePrototypes(RandomGenerator &random);
    RulePrototypes(const RulePrototypes &) = delete;
    RulePrototypes &operator=(const RulePrototypes &) = delete;

    PlacePicksRule placePicks;
    TopNComboRule topNCombo;
    CarPositionRule carPosition;
    PlaceOddEvenRule placeOddEven;
    PlaceBigSmallRule placeBigSmall;
    SumOddEvenRule sumOddEven;
    SumBigSmallRule sumBigSmall;
    SingleNumberRule singleNumber;
};

} // namespace marovane
