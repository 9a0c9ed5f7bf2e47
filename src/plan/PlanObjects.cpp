/*
 * Wires the plan objects together in member declaration order, with the generator first.
 */
#include "PlanObjects.h"

namespace marovane {

PlanObjects::PlanObjects(const DrawHistory &history, const Clock &clock)
    : prototypes(random)
    , engine(prototypes, random, clock)
    , board(engine, history, clock)
{
}

} // namespace marovane
