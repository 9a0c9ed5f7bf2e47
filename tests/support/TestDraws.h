#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

namespace marovane::test {

// A shuffled draw of the ten numbers, as the race produces them.
inline QString randomDraw(QRandomGenerator &source)
{
    QList<int> numbers {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (qsizetype i = numbers.size() - 1; i > 0; --i)
        numbers.swapItemsAt(i, source.bounded(int(i + 1)));
    QStringList texts;
    for (int n : numbers)
        texts.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    return texts.join(QLatin1Char(','));
}

} // namespace marovane::test
