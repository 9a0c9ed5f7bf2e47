#pragma once

#include "RandomGenerator.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace marovane {

class MessagePresenter;

// Base of every rule kind: turns a seed into a forecast for the coming issues and judges a forecast
// against a drawn result. A bare ForecastRule only stands in a plan until the plan gets its real rule;
// its two operations then report the misuse through the presenter.
class ForecastRule
{
public:
    // The bare rule.
    ForecastRule(RandomGenerator &random, MessagePresenter &presenter);
    ForecastRule(const ForecastRule &) = default;
    ForecastRule &operator=(const ForecastRule &) = delete;
    virtual ~ForecastRule() = default;

    // A rule of the same kind with every field copied; it shares the generator (and presenter).
    virtual std::unique_ptr<ForecastRule> clone() const;

    // Issues one forecast stands for.
    qint32 periods() const { return periods_; }
    void setPeriods(qint32 value) { periods_ = value; }
    // 1: the forecast stands on every issue line of the plan text; 2: once, below them.
    qint32 layout() const { return layout_; }
    void setLayout(qint32 value) { layout_ = value; }
    QString name() const { return name_; }
    void setName(const QString &value) { name_ = value; }

    // The forecast for the coming issue(s). Seeds the shared generator with `seed` first, so the result
    // depends only on the seed and the rule's fields; the generator keeps the state of the last draw.
    virtual QString 取下期预测(qint32 seed) const;
    // True when `forecast` hit against the drawn numbers (place order). Draws nothing.
    virtual bool 验证预测(const QStringList &numbers, const QString &forecast) const;

    // Whether the configured parameters can be forecast and judged: every place looked at lies in
    // 1..10 and every count of distinct numbers in 1..10. The bare rule answers false.
    virtual bool forecastable() const;

    // Element `index` of the numbers counted from 1; negative indices count from the end (-1 is the
    // last). 0 and indices outside the list give the empty text.
    static QString numberAt(const QStringList &numbers, qint32 index);

protected:
    // For the rule kinds, which never show a message.
    explicit ForecastRule(RandomGenerator &random);

    RandomGenerator &random() const { return *generator; }

    // Places first .. first + count - 1 all lie within the ten places of a draw.
    static bool placesInRange(qint32 first, qint32 count);
    // A count of distinct numbers (or places) from 1 to 10 that can be filled.
    static bool countInRange(qint32 count) { return count >= 1 && count <= 10; }

private:
    RandomGenerator *generator;
    MessagePresenter *presenter = nullptr;
    QString name_;
    qint32 periods_ = 3;
    qint32 layout_ = 1;
};

} // namespace marovane
