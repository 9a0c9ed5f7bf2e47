#include "RandomGenerator.h"

#include <algorithm>

namespace marovane {

void RandomGenerator::seed(qint32 value)
{
    current = quint32(value);
}

qint32 RandomGenerator::next()
{
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    current = current * 214013u + 2531011u;
    return qint32((current >> 16) & 0x7FFFu);
}

qint32 RandomGenerator::between(qint32 lo, qint32 hi)
{
    lo = std::max(lo, 0);
    hi = std::max(hi, 0);
    if (lo > hi)
        std::swap(lo, hi);
    if (lo == hi)
        return lo;
    // hi - lo + 1 can reach 2^31, so the span is computed in 64 bits.
    const qint64 span = qint64(hi) - qint64(lo) + 1;
    return qint32(lo + qint64(next()) % span);
}

} // namespace marovane
