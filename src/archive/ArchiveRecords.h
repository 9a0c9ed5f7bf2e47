#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace marovane {

struct DrawRecord;

// One archived draw: the texts as the service wrote them and the draw time in UTC.
struct ArchivedDraw
{
    QString issue; // as the service wrote it
    QString recordId;
    QString drawTime; // as the service wrote it, in the service's zone
    std::optional<qint64> drawUtc; // Unix seconds; none when the time could not be read
    QString numbers; // ten two-digit numbers joined by ","
    qint32 seed = 0;

    bool operator==(const ArchivedDraw &) const = default;

    // A draw record with its time in UTC (0: unknown).
    static ArchivedDraw of(const DrawRecord &draw, qint64 drawUtc);
    // The issue's number, the key draws are kept and ordered by; none for a text that is no issue
    // (DrawRecord::isIssueText) or whose number does not fit in 63 bits.
    static std::optional<qint64> issueNumber(const QString &issue);
    // The ten numbers as ten bytes, place 1 first; empty for a text of another form.
    static QByteArray packNumbers(const QString &numbers);
    // The numbers text of ten packed bytes.
    static QString unpackNumbers(const QByteArray &places);
};

// Issues missing between two archived draws: the client was off longer than the service's history
// reaches, or it skipped an issue. No draw is made up for them.
struct IssueGap
{
    qint64 firstIssue = 0;
    qint64 lastIssue = 0;
    qint64 foundAt = 0; // Unix seconds when it was first seen

    qint64 length() const { return lastIssue - firstIssue + 1; }
    bool operator==(const IssueGap &) const = default;
};

// What adding draws did: each offered draw counts once.
struct AddResult
{
    int added = 0;
    int known = 0; // the same issue with the same numbers was archived already
    int conflicts = 0; // the issue was archived with other numbers: kept as it was
    int refused = 0; // not a draw (issue or numbers of another form)
    bool written = true; // false when the file refused the write (full, read-only, gone)

    bool operator==(const AddResult &) const = default;
};

// A forecast the window showed for issues that had not been drawn yet.
struct ShownForecast
{
    QString plan; // the plan's name
    qint32 periods = 0; // the plan's period count when it was shown
    QString forecast; // the forecast text
    qint64 firstIssue = 0;
    qint64 lastIssue = 0;
    qint64 shownAt = 0; // Unix seconds (UTC)

    bool operator==(const ShownForecast &) const = default;
};

// How a shown forecast came out. The values are those kept in the file.
enum class ForecastOutcome : int {
    open = 0, // an issue it covers is still to come
    missed = 1, // 挂: drawn at every issue it covers without a hit
    hit = 2, // 中
    undecided = 3, // an issue it covers was never archived (a gap), or its plan is unknown
};

// One row of the live record.
struct RecordRow
{
    qint64 id = 0; // in the order the forecasts were shown
    ShownForecast shown;
    ForecastOutcome outcome = ForecastOutcome::open;
    std::optional<qint64> outcomeIssue; // the issue of the hit or of the last miss

    bool operator==(const RecordRow &) const = default;

    // "中", "挂", "等开" or "无法判定".
    static QString outcomeText(ForecastOutcome outcome);
};

// The live record's figures of one plan.
struct PlanFigures
{
    QString plan;
    qint32 periods = 0; // 0: every period count together
    qint32 forecasts = 0; // every recorded forecast
    qint32 hits = 0;
    qint32 misses = 0;
    qint32 open = 0;
    qint32 undecided = 0;
    qint32 longestMisses = 0; // the longest run of misses among the decided forecasts
    qint32 currentMisses = 0; // misses in a row up to the newest decided forecast
    std::optional<qint64> since; // when its first forecast was shown (Unix seconds)
    // Hit rates in percent over the decided forecasts (hits and misses), rounded to two places;
    // none without a decided forecast. `recentRates` covers the newest 20, 50 and 100 decided ones
    // (or as many as there are).
    std::optional<double> hitRate;
    std::array<std::optional<double>, 3> recentRates;

    static constexpr std::array<int, 3> recentWindows {20, 50, 100};

    bool operator==(const PlanFigures &) const = default;
};

// A plan with forecasts in the record, and how many.
struct RecordedPlan
{
    QString plan;
    qint32 periods = 0;
    qint32 forecasts = 0;

    bool operator==(const RecordedPlan &) const = default;
};

// Which archived draws a page of the archive's table shows, newest first.
struct DrawQuery
{
    // Only draws before this issue (the last issue of the previous page); none: from the newest.
    std::optional<qint64> beforeIssue;
    int limit = 100;
    // Only draws whose issue text contains this text (empty: any).
    QString issueContains;
    // Only draws whose draw time, as the service wrote it, starts with this date text, for example
    // "2026-03-04" (empty: any).
    QString date;
};

} // namespace marovane
