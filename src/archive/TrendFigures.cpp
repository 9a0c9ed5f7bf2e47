/*
 * Builds the trend figures in one pass: addOlder must be fed the draws newest first, each taking
 * the next index (newest 0) and adding to the place tallies and, per place and number, the oldest
 * index seen and the longest gap closed so far. finish copies these and settles the runs still
 * open.
 */
#include "TrendFigures.h"

namespace marovane {

std::array<std::array<qint32, 10>, 10> TrendCounter::filled(qint32 value)
{
    std::array<std::array<qint32, 10>, 10> cells {};
    for (auto &row : cells)
        row.fill(value);
    return cells;
}

void TrendCounter::addOlder(const QByteArray &places)
{
    // The count before the increment is this draw's index, so the first draw added is 0.
    const qint32 index = figures.draws++;
    const qsizetype placeCount = qMin<qsizetype>(places.size(), 10);
    for (qsizetype p = 0; p < placeCount; ++p) {
        // The bytes are number values, not digits; a value outside 1 to 10 is skipped but still
        // uses up its place.
        const int number = quint8(places.at(p));
        if (number < 1 || number > 10)
            continue;
        PlaceShape &shape = figures.shapes[size_t(p)];
        // Six to ten is big, one to five small.
        ++(number > 5 ? shape.big : shape.small);
        ++(number % 2 != 0 ? shape.odd : shape.even);
        NumberTrend &trend = figures.numbers[size_t(p)][size_t(number - 1)];
        qint32 &last = lastSeen[size_t(p)][size_t(number - 1)];
        // The draws between this appearance and the newer one (or the newest draw) lacked it.
        const qint32 run = last < 0 ? index : index - last - 1;
        // Example: first seen at index 2, since is 2 and the run is 2 (indexes 0 and 1); seen
        // again at 5, the run is 5 - 2 - 1 = 2.
        if (last < 0)
            trend.since = index;
        qint32 &longestRun = longest[size_t(p)][size_t(number - 1)];
        longestRun = qMax(longestRun, run);
        ++trend.count;
        last = index;
    }
}

TrendFigures TrendCounter::finish() const
{
    TrendFigures result = figures;
    for (size_t p = 0; p < 10; ++p) {
        for (size_t n = 0; n < 10; ++n) {
            NumberTrend &trend = result.numbers[p][n];
            // Example: with 6 draws and the oldest appearance at index 3, the run after it is 6 -
            // 1 - 3 = 2.
            const qint32 last = lastSeen[p][n];
            if (last < 0) {
                // Never seen: every draw counted lacked it.
                trend.since = result.draws;
                trend.longestRun = result.draws;
            } else {
                // The draws older than its oldest appearance lacked it too.
                trend.longestRun = qMax(longest[p][n], result.draws - 1 - last);
            }
        }
    }
    return result;
}

} // namespace marovane
