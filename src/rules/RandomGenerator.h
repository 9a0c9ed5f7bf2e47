#pragma once

#include <QtGlobal>

namespace marovane {

// The one pseudo-random sequence of the process. Every forecast re-seeds it; the plan engine then
// draws its steering value from the state that the forecast left, so a single instance is shared
// by reference between the rules and the engine.
class RandomGenerator
{
public:
    // The state becomes the 32 bits of `value`.
    void seed(qint32 value);
    // Advance the state and return a value from 0 to 32767.
    qint32 next();
    // A value from lo to hi inclusive. Negative bounds count as 0 and swapped bounds are put in
    // order; equal bounds return that bound without drawing.
    qint32 between(qint32 lo, qint32 hi);

    quint32 state() const { return current; }

private:
    quint32 current = 1; // as if seeded with 1
};

} // namespace marovane
