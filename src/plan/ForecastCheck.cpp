#include "ForecastCheck.h"

namespace marovane {

ForecastCheck::ForecastCheck()
    : prototypes(random)
    , engine(prototypes, random)
{
}

std::optional<bool> ForecastCheck::isHit(
    const QString &plan, const QStringList &numbers, const QString &forecast)
{
    if (numbers.size() != 10)
        return std::nullopt;
    auto known = plans.constFind(plan);
    if (known == plans.cend()) {
        // The names a user follows are few; a flood of others is not remembered.
        if (plans.size() >= 1000) {
            plans.clear();
            engine.clearPlans();
        }
        const qint32 position = engine.addPlan(plan, plan, 1) ? engine.entryCount() : 0;
        known = plans.insert(plan, position);
    }
    if (*known == 0)
        return std::nullopt;
    const PlanEntry &entry = engine.entryAt(*known);
    return entry.rule->验证预测(numbers, forecast);
}

} // namespace marovane
