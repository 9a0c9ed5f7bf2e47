/*
 * Keeps the followed plans, each a cloned and configured forecast rule with its records, and moves
 * them forward draw by draw. addPlan parses a name, configures the matching prototype and appends
 * a clone of it. processDraw checks the numbers and hands them to updatePlans, which checks each
 * plan's last forecast and opens new records through newRecord. Seeds are the issue number plus
 * the draw seed plus each plan's seed base, all added modulo 2^32. Text and statistics reuse a
 * cached prefix of settled records (RenderedPrefix), which every change to earlier records or to
 * periods drops through forgetRendering.
 */
#include "PlanEngine.h"

#include "common/TextUtil.h"
#include "plan/PlanDescription.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"

namespace marovane {

namespace {

// Seeds and issue numbers add modulo 2^32.
qint32 wrapAdd(qint32 a, qint32 b)
{
    // Unsigned addition wraps instead of overflowing, so 2147483647 + 1 gives -2147483648.
    return qint32(quint32(a) + quint32(b));
}

void appendLine(QString &text, const PlanEntry &entry, const ForecastRecord &record)
{
    text += record.firstIssue;
    // With one period the first and last issue are the same, so only one is shown.
    if (entry.periods != 1)
        text += u'→' + record.lastIssue;
    text += QStringLiteral("期 ");
    text += entry.name;
    // Layout 1 puts each record's forecast in brackets on its line; other layouts leave it out,
    // and layout 2 adds it once in the trailer.
    if (entry.layout == 1)
        text += u'【' + record.forecast + QStringLiteral("】 ");
    else
        text += u' ';
    // Only hit and missed records name the issue they were checked at; a pending one shows 等开
    // instead.
    switch (record.state) {
    case RecordState::missed:
        text += record.checkedIssue + QStringLiteral("期→无");
        break;
    case RecordState::hit:
        text += record.checkedIssue + QStringLiteral("期→中");
        break;
    case RecordState::pending:
        text += QStringLiteral("等开");
        break;
    }
    text += QStringLiteral("\r\n");
}

// Layout 2 shows the current forecast once, below the lines.
void appendTrailer(QString &text, const PlanEntry &entry)
{
    if (entry.layout == 2 && !entry.records.isEmpty())
        text += QStringLiteral("\r\n\r\n ") + entry.records.last().forecast + QStringLiteral("\r\n");
}

// A pending state adds to the total only.
void count(PlanStatistics &statistics, RecordState state)
{
    ++statistics.total;
    if (state == RecordState::hit)
        ++statistics.hits;
    else if (state == RecordState::missed)
        ++statistics.misses;
}

} // namespace

PlanEngine::PlanEngine(RulePrototypes &prototypes, RandomGenerator &random, const Clock &clock)
    : prototypes(prototypes)
    , random(random)
    , clock(clock)
{
}

void PlanEngine::clearRecords()
{
    for (Plan &plan : plans) {
        plan.entry.records.clear();
        forgetRendering(plan);
    }
}

void PlanEngine::clearPlans()
{
    plans.clear();
    // random is a reference, so this resets the generator the caller passed in, not a copy.
    random = RandomGenerator();
}

void PlanEngine::setRestartAfterMisses(bool flag)
{
    restartAfterMisses_ = flag;
}

void PlanEngine::setTargetRate(qint32 percent)
{
    targetRate_ = percent;
}

void PlanEngine::setPlanPeriods(qint32 periods, const QString &name, bool onePlan)
{
    // The spans of existing lines are written after the current period count, so the rendering goes.
    const auto apply = [periods](Plan &plan) {
        // Only a plan whose count actually changes drops its cache, so unchanged plans keep their
        // rendered text.
        if (plan.entry.periods != periods) {
            plan.entry.periods = periods;
            forgetRendering(plan);
        }
    };
    if (!onePlan) {
        for (Plan &plan : plans)
            apply(plan);
        return;
    }
    // indexOf counts from 1 and gives 0 when no plan has the name, in which case nothing changes.
    const qint32 index = indexOf(name);
    if (index != 0)
        apply(plans[size_t(index - 1)]);
}

void PlanEngine::addEntry(const ForecastRule &prototype)
{
    Plan plan;
    // Every later addPlan reconfigures the prototypes, so the plan holds its own clone.
    plan.entry.rule = prototype.clone();
    refreshEntry(plan.entry);
    plans.push_back(std::move(plan));
}

void PlanEngine::refreshEntry(PlanEntry &entry)
{
    entry.name = entry.rule->name();
    entry.layout = entry.rule->layout();
    entry.periods = entry.rule->periods();
    // The seed base comes from the name alone and is added to every seed this plan forecasts with.
    entry.seedBase = seedBaseOf(entry.name);
}

void PlanEngine::setRecordLimit(qint32 limit)
{
    recordLimit_ = limit;
}

bool PlanEngine::splitNumbers(const QString &text, QStringList &list)
{
    list = cutText(text, QStringLiteral(","));
    // Pieces are not checked as numbers here; only their count matters, so "1,2,3" fails.
    return list.size() == 10;
}

QString PlanEngine::offsetIssue(const QString &issue, qint32 n)
{
    // Issue 1000 with n = 1 gives "1001".
    return QString::number(wrapAdd(wholeNumber(issue), n));
}

QString PlanEngine::renderPlan(const PlanEntry &entry)
{
    QString text;
    // Renders every record afresh, unlike planTextAt, which reuses the cached prefix.
    for (const ForecastRecord &record : entry.records)
        appendLine(text, entry, record);
    appendTrailer(text, entry);
    return text;
}

const ForecastRule *PlanEngine::configurePrototype(
    const PlanDescription &plan, const QString &planName, const QString &title, qint32 periods)
{
    // configure reports whether its values can be forecast; only then is the prototype handed
    // back.
    const auto chosen = [](ForecastRule &rule, bool forecastable) -> const ForecastRule * {
        return forecastable ? &rule : nullptr;
    };
    using Kind = PlanDescription::Kind;
    switch (plan.kind) {
    case Kind::placePicks:
        return chosen(
            prototypes.placePicks, prototypes.placePicks.configure(plan.place, plan.count, title, periods));
    case Kind::topCombo:
        // The combination rule takes its place and its group sizes as text like 5*5*5, and no
        // period count.
        return chosen(
            prototypes.topNCombo, prototypes.topNCombo.configure(plan.place, plan.groupsText(), title));
    case Kind::carPosition:
        return chosen(
            prototypes.carPosition, prototypes.carPosition.configure(plan.car, plan.count, title, periods));
    case Kind::placeWord: {
        // Any word other than oddEven, none included, picks the big/small rule.
        PlaceWordRule &rule = plan.word == PlanDescription::Word::oddEven
            ? static_cast<PlaceWordRule &>(prototypes.placeOddEven)
            : prototypes.placeBigSmall;
        return chosen(rule, rule.configure(plan.place, title));
    }
    case Kind::sumWord: {
        SumWordRule &rule = plan.word == PlanDescription::Word::oddEven
            ? static_cast<SumWordRule &>(prototypes.sumOddEven)
            : prototypes.sumBigSmall;
        return chosen(rule, rule.configure(plan.place, plan.count, title));
    }
    case Kind::singleNumber:
        // The single-number plan keeps its own name whatever the title.
        return chosen(
            prototypes.singleNumber, prototypes.singleNumber.configure(plan.place, plan.count, planName));
    }
    return nullptr;
}

bool PlanEngine::addPlan(const QString &planName, const QString &title, qint32 periods)
{
    // parse refuses names of no known shape and names whose values cannot be forecast.
    const std::optional<PlanDescription> plan = PlanDescription::parse(planName);
    if (!plan)
        return false;
    // Null also when the prototype's own configure refuses the values.
    const ForecastRule *prototype = configurePrototype(*plan, planName, title, periods);
    if (!prototype)
        return false;
    addEntry(*prototype);
    // Reaches the new plan whenever its name is the title.
    setPlanPeriods(periods, title, true);
    return true;
}

bool PlanEngine::processDraw(
    const QString &issue, const QString &numbers, qint32 seed, const QString &nextNumbers)
{
    QStringList list;
    if (!splitNumbers(numbers, list))
        return false;
    QStringList nextList;
    // Next numbers are optional, but when given they must also be ten; checking both before
    // updatePlans keeps a refused draw from touching any plan.
    if (!nextNumbers.isEmpty() && !splitNumbers(nextNumbers, nextList))
        return false;
    updatePlans(issue, list, seed, nextList);
    return true;
}

void PlanEngine::updatePlans(
    const QString &issue, const QStringList &list, qint32 seed, const QStringList &nextList)
{
    if (seed == 0)
        return;
    // Offsetting by 0 rewrites the issue as the decimal of its whole number, the same form in
    // which record issues are written.
    const QString current = offsetIssue(issue, 0);
    const qint32 issueNo = wholeNumber(current);
    // Issue 1000 with seed 5 gives base 1005 for every plan in this draw.
    const qint32 base = wrapAdd(issueNo, seed);
    for (Plan &plan : plans) {
        PlanEntry &entry = plan.entry;
        // A plan's first record covers the issue at hand and is checked against it at once.
        if (entry.records.isEmpty())
            newRecord(plan, offsetIssue(issue, -1), base, nextList);

        // The last record is the open one: each branch below either settles it and appends a new
        // one, or leaves it pending.
        ForecastRecord &record = entry.records.last();
        record.checkedIssue = current;
        const bool hit = entry.rule->验证预测(list, record.forecast);
        if (hit) {
            record.state = RecordState::hit;
            newRecord(plan, issue, base, nextList);
        } else if (wholeNumber(record.lastIssue) == issueNo) {
            record.state = RecordState::missed;
            // The current record is already marked missed, so two misses among the last three
            // records, this one included, wipe the plan's history and its cache before the next
            // record is made.
            if (restartAfterMisses_ && countRecent(entry, RecordState::missed, 3, 2, false)) {
                entry.records.clear();
                forgetRendering(plan);
            }
            newRecord(plan, issue, base, nextList);
        } else {
            // Not the end of its span yet: the same forecast is checked again at the next issue.
            record.state = RecordState::pending;
        }
    }
}

void PlanEngine::newRecord(Plan &plan, const QString &issue, qint32 baseSeed, const QStringList &nextList)
{
    PlanEntry &entry = plan.entry;
    ForecastRecord record;
    // Issue 100 with 3 periods gives a span of 101 to 103.
    record.firstIssue = offsetIssue(issue, 1);
    record.lastIssue = offsetIssue(issue, entry.periods);

    if (nextList.isEmpty()) {
        // A live draw has no known outcome, so the forecast simply follows the seed.
        record.forecast = entry.rule->取下期预测(wrapAdd(baseSeed, entry.seedBase));
    } else {
        // The outcome of the first issue is known: choose among up to ten candidates one that comes
        // out as wanted. The wish is drawn from the state the last forecast left in the generator.
        qint32 target = targetRate_;
        // Two straight misses force a wished hit, and five straight hits force a wished miss;
        // otherwise targetRate_ decides.
        if (countRecent(entry, RecordState::missed, 2, 2, true))
            target = 100;
        else if (countRecent(entry, RecordState::hit, 5, 5, true))
            target = 0;
        const bool wantHit = random.between(0, 100) <= target;
        qint32 s = baseSeed;
        // Each try adds the uptime to the running seed and then the try number; if none of the ten
        // matches the wish, the tenth forecast stays.
        for (qint32 k = 1; k <= 10; ++k) {
            s = wrapAdd(clock.uptime(), s);
            record.forecast = entry.rule->取下期预测(wrapAdd(s, k));
            if (entry.rule->验证预测(nextList, record.forecast) == wantHit)
                break;
        }
    }

    // At the limit the oldest record goes before the new one is appended, and the cache goes with
    // it, since the cache starts at the first record.
    if (recordLimit_ != 0 && entry.recordCount() >= recordLimit_ && !entry.records.isEmpty()) {
        entry.records.removeFirst();
        forgetRendering(plan);
    }
    entry.records.append(std::move(record));
}

bool PlanEngine::countRecent(
    const PlanEntry &entry, RecordState state, qint32 window, qint32 needed, bool consecutive)
{
    const qint32 recordCount = entry.recordCount();
    // Fewer records than needed can never succeed, and this also keeps the loop off an empty list.
    if (recordCount < needed)
        return false;
    qint32 found = 0;
    // The scan runs from the newest record back over at most window records: 5 records with a
    // window of 3 check records 5, 4 and 3.
    const qint32 oldest = qMax(1, recordCount - window + 1);
    for (qint32 number = recordCount; number >= oldest; --number) {
        if (entry.records.at(number - 1).state == state) {
            if (++found >= needed)
                return true;
        } else if (consecutive) {
            return false;
        }
    }
    return false;
}

qint32 PlanEngine::indexOf(const QString &name) const
{
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].entry.name == name)
            return qint32(i + 1);
    }
    return 0;
}

void PlanEngine::catchUp(const Plan &plan) const
{
    RenderedPrefix &rendered = plan.rendered;
    const PlanEntry &entry = plan.entry;
    // The last record may still change, so the prefix stops one short of it; records settled since
    // the last call are appended once.
    for (; rendered.records < entry.recordCount() - 1; ++rendered.records) {
        const ForecastRecord &record = entry.records.at(rendered.records);
        appendLine(rendered.text, entry, record);
        if (record.state == RecordState::hit)
            ++rendered.hits;
        else if (record.state == RecordState::missed)
            ++rendered.misses;
    }
}

QString PlanEngine::planTextAt(qint32 index) const
{
    if (index < 1 || index > entryCount())
        return {};
    const Plan &plan = plans[size_t(index - 1)];
    const PlanEntry &entry = plan.entry;
    if (entry.records.isEmpty())
        return {};
    catchUp(plan);
    // The live last line and the trailer go onto a copy, so the cache never holds a pending line.
    QString text = plan.rendered.text;
    appendLine(text, entry, entry.records.last());
    appendTrailer(text, entry);
    return text;
}

QString PlanEngine::planText(const QString &name) const
{
    return planTextAt(indexOf(name));
}

void PlanEngine::copyPlanAt(qint32 index, PlanEntry &out) const
{
    if (index < 1 || index > entryCount())
        return;
    out = plans[size_t(index - 1)].entry;
}

void PlanEngine::copyPlan(const QString &name, PlanEntry &out) const
{
    copyPlanAt(indexOf(name), out);
}

PlanStatistics PlanEngine::statistics(const QString &name) const
{
    PlanStatistics statistics;
    const qint32 index = indexOf(name);
    if (index == 0)
        return statistics;
    const Plan &plan = plans[size_t(index - 1)];
    if (plan.entry.records.isEmpty())
        return statistics;
    catchUp(plan);
    // The prefix counts cover settled records, and the last record is counted on top, so a pending
    // last record adds to the total only.
    statistics.total = plan.rendered.records;
    statistics.hits = plan.rendered.hits;
    statistics.misses = plan.rendered.misses;
    count(statistics, plan.entry.records.last().state);
    return statistics;
}

} // namespace marovane
