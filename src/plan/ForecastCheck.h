#pragma once

#include "plan/PlanEngine.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace marovane {

// Judges a forecast of a plan named as the plan engine reads plan names against one draw, with the
// plan's own rule, as the engine checks its records. It keeps rules of its own, so that it can judge
// on another thread than the client's engine, and never draws from any generator.
class ForecastCheck
{
public:
    ForecastCheck();
    ForecastCheck(const ForecastCheck &) = delete;
    ForecastCheck &operator=(const ForecastCheck &) = delete;

    // Whether `forecast` hits the draw of these ten numbers; none when no rule accepts the plan name
    // or the numbers are not ten.
    std::optional<bool> isHit(const QString &plan, const QStringList &numbers, const QString &forecast);

private:
    RandomGenerator random;
    RulePrototypes prototypes;
    PlanEngine engine;
    QHash<QString, qint32> plans; // position in the engine; 0: refused
};

} // namespace marovane
