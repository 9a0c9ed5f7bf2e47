/*
 * Draws distinct numbers from 1 to 10 and formats them as the two-digit, space-separated forecast
 * text of the number pick rules.
 */
#include "NumberPicks.h"

#include <QStringList>

#include <algorithm>

namespace marovane {

QList<qint32> drawDistinctNumbers(RandomGenerator &random, qint32 n)
{
    const qsizetype wanted = std::clamp(n, 0, 10);
    QList<qint32> numbers;
    while (numbers.size() < wanted) {
        const qint32 r = random.between(1, 10);
        if (!numbers.contains(r))
            numbers.append(r);
    }
    // Sorting after the draw makes the text ascending, whatever order the values were drawn in.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString twoDigits(qint32 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString pickNumbers(RandomGenerator &random, qint32 seed, qint32 n)
{
    // Seeding here means every call with the same seed and n gives the same text.
    random.seed(seed);
    QStringList texts;
    for (const qint32 number : drawDistinctNumbers(random, n))
        texts.append(twoDigits(number));
    return texts.join(QLatin1Char(' '));
}

} // namespace marovane
