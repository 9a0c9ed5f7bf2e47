#pragma once

#include "plan/ForecastRecord.h"
#include "rules/ForecastRule.h"

#include <QList>
#include <QString>

#include <memory>

namespace marovane {

// One plan: a configured rule and its forecasts, oldest first (the last record is the current one).
// Copies are deep: the rule is cloned and every record copied. An empty entry has no rule.
class PlanEntry
{
public:
    PlanEntry() = default;
    PlanEntry(const PlanEntry &other);
    PlanEntry &operator=(const PlanEntry &other);
    PlanEntry(PlanEntry &&) noexcept = default;
    PlanEntry &operator=(PlanEntry &&) noexcept = default;
    ~PlanEntry() = default;

    qint32 recordCount() const { return qint32(records.size()); }

    QString name;
    std::unique_ptr<ForecastRule> rule;
    qint32 seedBase = 0;
    QList<ForecastRecord> records;
    qint32 layout = 0; // 1: forecast on every line of the plan text; 2: once below them
    qint32 periods = 0; // consecutive issues one forecast covers
};

// The first six hexadecimal digits of the MD5 digest of the name's GBK bytes, as a number.
qint32 seedBaseOf(const QString &name);

} // namespace marovane
