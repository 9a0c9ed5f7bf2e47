#pragma once

#include <QString>

namespace marovane {

// How far a forecast has come. The values are those the plan keeps for its records.
enum class RecordState : qint32 {
    pending = 0, // not decided yet
    missed = 1, // no hit in any covered issue
    hit = 2,
};

// One forecast of a plan.
struct ForecastRecord
{
    QString firstIssue; // first issue covered, decimal text
    QString lastIssue; // last issue covered: firstIssue + periods - 1 at the time it was made
    RecordState state = RecordState::pending;
    QString forecast; // as the rule returned it
    QString checkedIssue; // issue of the last check; empty before the first

    bool operator==(const ForecastRecord &) const = default;
};

} // namespace marovane
