/*
 * Turns the injected random source into a draw's order of numbers and its seed.
 */
#include "DrawGenerator.h"

#include <QStringList>

#include <array>
#include <limits>
#include <numeric>
#include <utility>

namespace marovane {

DrawGenerator::DrawGenerator(QRandomGenerator &random)
    : random(random)
{
}

QString DrawGenerator::numbers()
{
    std::array<int, 10> order {};
    std::iota(order.begin(), order.end(), 1);
    // At step i the swap partner is any index 0..i, so each of the 10! orders is equally likely.
    for (int i = int(order.size()) - 1; i > 0; --i)
        std::swap(order[i], order[random.bounded(i + 1)]);
    QStringList parts;
    for (int number : order)
        parts.append(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
    return parts.join(QLatin1Char(','));
}

qint32 DrawGenerator::seed()
{
    constexpr quint32 highest = quint32(std::numeric_limits<qint32>::max());
    // `bounded()` yields 0..2^31-2, so adding 1 gives 1..2^31-1 without overflowing `qint32`.
    return qint32(1 + random.bounded(highest)); // bounded() excludes `highest`
}

} // namespace marovane
