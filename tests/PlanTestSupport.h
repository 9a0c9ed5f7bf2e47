#pragma once

// Helpers shared by the plan engine, plan board and plan tool tests.

#include "TestClock.h"
#include "TestDraws.h"
#include "common/TextTable.h"
#include "draws/DrawRecord.h"
#include "plan/ForecastRecord.h"
#include "plan/PlanObjects.h"
#include "plan/PlanTextSink.h"
#include "rules/ForecastRule.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <memory>

namespace marovane::test {

// A rule whose verdict depends only on the draw: a hit when the champion is "01". Its forecast is the
// seed as text, every seed asked for is logged (shared by the clones), and like every real rule it
// seeds the shared generator, so the steering draw that follows is predictable.
class ScriptedRule final : public ForecastRule
{
public:
    ScriptedRule(RandomGenerator &random, qint32 periods, qint32 layout = 1, const QString &name = "S")
        : ForecastRule(random)
        , seeds(std::make_shared<QList<qint32>>())
    {
        setPeriods(periods);
        setLayout(layout);
        setName(name);
    }

    std::unique_ptr<ForecastRule> clone() const override { return std::make_unique<ScriptedRule>(*this); }
    QString 取下期预测(qint32 seed) const override
    {
        random().seed(seed);
        seeds->append(seed);
        return QString::number(seed);
    }
    bool 验证预测(const QStringList &numbers, const QString &) const override
    {
        return !numbers.isEmpty() && numbers.first() == QLatin1String("01");
    }
    bool forecastable() const override { return true; }

    std::shared_ptr<QList<qint32>> seeds;
};

// The plan pieces a running client's start-up builds, on a clock whose uptime seeds the live forecast,
// with the box the board writes into.
struct PlanPieces
{
    explicit PlanPieces(qint32 uptime)
        : clock(0, uptime)
    {
    }
    PlanPieces(const PlanPieces &) = delete;
    PlanPieces &operator=(const PlanPieces &) = delete;

    TestClock clock;
    DrawHistory history;
    PlanObjects plan {history, clock};
    PlanTextBuffer box;
    RandomGenerator &random = plan.random;
    RulePrototypes &prototypes = plan.prototypes;
    PlanEngine &engine = plan.engine;
    PlanBoard &board = plan.board;
};

// Numbers texts with "01" first (a hit for ScriptedRule) or "02" first (a miss).
inline QString hitNumbers()
{
    return QStringLiteral("01,02,03,04,05,06,07,08,09,10");
}
inline QString missNumbers()
{
    return QStringLiteral("02,01,03,04,05,06,07,08,09,10");
}

// A recent-draws table of `rows` draws, newest first: issues first + rows - 1 down to first, shuffled
// numbers, seeds from `seedOf(issue)`.
template<typename SeedOf> TextTable drawTable(int rows, int first, quint64 numbersSeed, SeedOf seedOf)
{
    QRandomGenerator source(numbersSeed);
    TextTable table;
    table.rows = rows;
    table.columns = 5;
    for (int r = 0; r < rows; ++r) {
        const int issue = first + rows - 1 - r;
        table.cells << QString::number(900000 + issue) << QString::number(issue)
                    << QStringLiteral("2024-01-01 10:00:00") << randomDraw(source)
                    << QString::number(seedOf(issue));
    }
    return table;
}

// How many records after the first came out at their first (and only) check as the steering wanted,
// for a plan of one issue per forecast, no restart and no record limit, replayed with `targetRate` 0
// or 100. The wish follows from the records before: a hit after two misses, a miss after five hits
// (but for one chance in 101), otherwise as the rate says. Returns {as wanted, steered}.
inline std::pair<int, int> steeredAsWanted(const QList<ForecastRecord> &records, qint32 targetRate)
{
    int asWanted = 0;
    int steered = 0;
    // Record 1 is checked against its own draw; the last is pending.
    for (qsizetype j = 1; j + 1 < records.size(); ++j) {
        const auto state = [&](qsizetype back) { return records.at(j - back).state; };
        const bool lastTwoMissed
            = j >= 2 && state(1) == RecordState::missed && state(2) == RecordState::missed;
        bool lastFiveHit = j >= 5;
        for (qsizetype back = 1; lastFiveHit && back <= 5; ++back)
            lastFiveHit = state(back) == RecordState::hit;
        const bool hitWanted = lastTwoMissed || (!lastFiveHit && targetRate == 100);
        asWanted += (records.at(j).state == RecordState::hit) == hitWanted;
        ++steered;
    }
    return {asWanted, steered};
}

} // namespace marovane::test
