#pragma once

#include "common/Clock.h"
#include "plan/PlanEntry.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace marovane {

class RandomGenerator;
struct PlanDescription;
struct RulePrototypes;

// Counts over the records of one plan, as the plan board shows them.
struct PlanStatistics
{
    qint32 total = 0; // every record, the pending last one included
    qint32 hits = 0;
    qint32 misses = 0;

    bool operator==(const PlanStatistics &) const = default;
};

// Holds the plans the client follows with their forecasts, moves them forward with every drawn
// issue and renders them as text. Plans are numbered from 1 in the order they were registered.
class PlanEngine
{
public:
    // The rules of every plan draw from `random`; steered forecasts read the uptime from `clock`.
    PlanEngine(
        RulePrototypes &prototypes, RandomGenerator &random, const Clock &clock = SystemClock::instance());
    PlanEngine(const PlanEngine &) = delete;
    PlanEngine &operator=(const PlanEngine &) = delete;

    // Every plan loses its records; names, rules, layouts and period counts stay.
    void clearRecords();
    // Every plan goes, and the shared generator returns to the state it starts in, so that plans
    // registered afterwards replay as they would on a fresh start.
    void clearPlans();
    void setRestartAfterMisses(bool flag);
    void setTargetRate(qint32 percent);
    // With `onePlan` the first plan named `name` (if any) takes `periods`; otherwise every plan does.
    void setPlanPeriods(qint32 periods, const QString &name, bool onePlan);
    // Appends a plan holding a clone of the configured `prototype`, without records.
    void addEntry(const ForecastRule &prototype);
    // Takes name, layout and periods from the entry's rule and derives the seed base from the name.
    static void refreshEntry(PlanEntry &entry);
    // Most records one plan keeps; 0 means no limit.
    void setRecordLimit(qint32 limit);

    // `list` becomes the pieces of `text` cut at ","; true when there are exactly ten.
    static bool splitNumbers(const QString &text, QStringList &list);
    // The issue's whole number plus `n` (32-bit, wrapping) as plain decimal text.
    static QString offsetIssue(const QString &issue, qint32 n);
    // The plan text of one plan: one line per record, "\r\n" line ends.
    static QString renderPlan(const PlanEntry &entry);

    // Registers a plan whose rule kind and configuration follow from `planName` as PlanDescription
    // reads it. False, with nothing changed, for an empty name, a name of no known shape and a plan that
    // cannot be forecast.
    bool addPlan(const QString &planName, const QString &title, qint32 periods);

    // Runs one drawn issue through every plan. `nextNumbers` is the numbers text of the issue drawn
    // right after it (replay) or empty (a live draw). False, with nothing changed, when the numbers
    // (or non-empty next numbers) are not ten; a seed of 0 changes nothing.
    bool processDraw(const QString &issue, const QString &numbers, qint32 seed, const QString &nextNumbers);

    // True when, among the last `window` records (newest first), `needed` have `state`; with
    // `consecutive` a record of another state ends the scan with false.
    static bool countRecent(
        const PlanEntry &entry, RecordState state, qint32 window, qint32 needed, bool consecutive);

    // Position (from 1) of the first plan named `name`; 0 when there is none.
    qint32 indexOf(const QString &name) const;
    // The plan text of plan `index` (from 1); empty above the plan count.
    QString planTextAt(qint32 index) const;
    QString planText(const QString &name) const;
    // `out` becomes a deep copy of plan `index` (1 .. entryCount()).
    void copyPlanAt(qint32 index, PlanEntry &out) const;
    // As copyPlanAt for the first plan named `name`; `out` stays as it was when there is none.
    void copyPlan(const QString &name, PlanEntry &out) const;
    // Record counts of the first plan named `name`; all 0 when there is none.
    PlanStatistics statistics(const QString &name) const;

    qint32 entryCount() const { return qint32(plans.size()); }
    // Plan `index`, counted from 1.
    const PlanEntry &entryAt(qint32 index) const { return plans.at(size_t(index - 1)).entry; }
    qint32 recordLimit() const { return recordLimit_; }
    qint32 targetRate() const { return targetRate_; }
    bool restartAfterMisses() const { return restartAfterMisses_; }

private:
    // The rendered lines and counts of a plan's leading records. Records before the last are decided
    // and never change, so the text of a plan grows by appending instead of being rebuilt per draw.
    struct RenderedPrefix
    {
        QString text;
        qint32 records = 0;
        qint32 hits = 0;
        qint32 misses = 0;
    };
    struct Plan
    {
        PlanEntry entry;
        mutable RenderedPrefix rendered; // refreshed by const readers
    };

    void updatePlans(const QString &issue, const QStringList &list, qint32 seed, const QStringList &nextList);
    void newRecord(Plan &plan, const QString &issue, qint32 baseSeed, const QStringList &nextList);
    // Extends the rendered prefix over every record but the last.
    void catchUp(const Plan &plan) const;
    static void forgetRendering(const Plan &plan) { plan.rendered = {}; }
    // The prototype of the kind `plan` describes, configured for the plan named `planName`; null when
    // the rule cannot be forecast.
    const ForecastRule *configurePrototype(
        const PlanDescription &plan, const QString &planName, const QString &title, qint32 periods);

    RulePrototypes &prototypes;
    RandomGenerator &random;
    const Clock &clock;
    std::vector<Plan> plans;
    qint32 recordLimit_ = 0;
    qint32 targetRate_ = 80;
    bool restartAfterMisses_ = true;
};

} // namespace marovane
