/*
 * Base rule that holds the shared generator and an optional presenter. Its bare operations report
 * being called directly through the presenter, when there is one, and give an empty text or false.
 */
#include "ForecastRule.h"

#include "common/MessagePresenter.h"

namespace marovane {

ForecastRule::ForecastRule(RandomGenerator &random, MessagePresenter &presenter)
    : generator(&random)
    , presenter(&presenter)
{
}

// The presenter stays null, so rule kinds built this way never show the misuse message.
ForecastRule::ForecastRule(RandomGenerator &random)
    : generator(&random)
{
}

std::unique_ptr<ForecastRule> ForecastRule::clone() const
{
    return std::make_unique<ForecastRule>(*this);
}

QString ForecastRule::取下期预测(qint32) const
{
    if (presenter)
        presenter->showMessage(QStringLiteral("错误！接口类函数 取下期预测（） 被直接调用")); // not awaited
    return {};
}

bool ForecastRule::验证预测(const QStringList &, const QString &) const
{
    if (presenter)
        presenter->showMessage(QStringLiteral("错误！接口类函数 验证预测 被直接调用")); // not awaited
    return false;
}

bool ForecastRule::forecastable() const
{
    return false;
}

bool ForecastRule::placesInRange(qint32 first, qint32 count)
{
    // The sum is taken in 64 bits so that a large count cannot overflow; first 9 with count 2
    // reaches place 10 and passes, while count 3 reaches 11 and fails.
    return first >= 1 && count >= 1 && qint64(first) + count - 1 <= 10;
}

QString ForecastRule::numberAt(const QStringList &numbers, qint32 index)
{
    const qsizetype length = numbers.size();
    qsizetype position = index;
    // A negative index counts from the end; with 10 numbers, -1 gives position 10 and -10 gives
    // position 1.
    if (index < 0)
        position = length + index + 1;
    // Index 0 has no element, and positions outside 1..length give the empty text.
    if (index == 0 || position < 1 || position > length)
        return {};
    return numbers.at(position - 1);
}

} // namespace marovane
