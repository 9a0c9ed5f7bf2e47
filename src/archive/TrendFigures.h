#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

namespace marovane {

// How one number fared at one place over the draws counted.
struct NumberTrend
{
    qint32 count = 0; // draws in which the number came at the place
    // Draws since it last came (遗漏): 0 when it came in the newest draw; every draw counted when it
    // did not come at all.
    qint32 since = 0;
    // The longest run of draws in a row without it, the current run and the run before its first
    // appearance among the draws counted included.
    qint32 longestRun = 0;

    bool operator==(const NumberTrend &) const = default;
};

// Small (01 to 05) against big (06 to 10), odd against even, at one place.
struct PlaceShape
{
    qint32 big = 0;
    qint32 small = 0;
    qint32 odd = 0;
    qint32 even = 0;

    bool operator==(const PlaceShape &) const = default;
};

// The trend figures over the newest archived draws: for each place (1 to 10) and number (01 to 10)
// how often it came, how many draws since it last came and its longest absence, and big/small and
// odd/even per place. Issues missing from the archive (gaps) are not counted: no draw is made up.
// A number outside 01 to 10 at a place counts for none of them.
struct TrendFigures
{
    qint32 draws = 0; // draws counted
    std::optional<qint64> firstIssue; // the oldest and the newest issue counted
    std::optional<qint64> lastIssue;
    std::array<std::array<NumberTrend, 10>, 10> numbers {}; // [place - 1][number - 1]
    std::array<PlaceShape, 10> shapes {}; // [place - 1]

    const NumberTrend &at(int place, int number) const { return numbers.at(place - 1).at(number - 1); }

    bool operator==(const TrendFigures &) const = default;
};

// Builds the figures in one pass over the draws, newest first.
class TrendCounter
{
public:
    // The next older draw: the numbers of its places as bytes, place 1 first (bytes after the tenth
    // are ignored).
    void addOlder(const QByteArray &places);
    // The figures of the draws added so far (without their issues).
    TrendFigures finish() const;

private:
    TrendFigures figures;
    // Index (newest 0) of the oldest draw seen so far with the number at the place; -1: none yet.
    std::array<std::array<qint32, 10>, 10> lastSeen = filled(-1);
    std::array<std::array<qint32, 10>, 10> longest = filled(0);

    static std::array<std::array<qint32, 10>, 10> filled(qint32 value);
};

} // namespace marovane
