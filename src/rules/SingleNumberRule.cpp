/*
 * Forecasts one number and counts a hit when it is drawn in any place of a run of consecutive
 * places.
 */
#include "SingleNumberRule.h"

#include "NumberPicks.h"
#include "common/TextUtil.h"

namespace marovane {

SingleNumberRule::SingleNumberRule(RandomGenerator &random)
    : ForecastRule(random)
{
}

bool SingleNumberRule::configure(qint32 startPlace, qint32 placeCount, const QString &name)
{
    startPlace_ = startPlace;
    placeCount_ = placeCount;
    setName(name);
    return forecastable();
}

std::unique_ptr<ForecastRule> SingleNumberRule::clone() const
{
    return std::make_unique<SingleNumberRule>(*this);
}

QString SingleNumberRule::取下期预测(qint32 seed) const
{
    // Seeding first makes the forecast depend only on the seed; one draw from 1 to 10 is then
    // written as two digits.
    random().seed(seed);
    return twoDigits(random().between(1, 10));
}

bool SingleNumberRule::验证预测(const QStringList &numbers, const QString &forecast) const
{
    if (!forecastable())
        return false;
    const qint32 wanted = wholeNumber(forecast);
    // Checks places startPlace_ through startPlace_+placeCount_-1; start 1 with count 5 checks the
    // first five places.
    for (qint32 i = 0; i < placeCount_; ++i) {
        const QString drawn = numberAt(numbers, startPlace_ + i);
        // Empty text from a place outside the list is skipped, so it can never match.
        if (!drawn.isEmpty() && wholeNumber(drawn) == wanted)
            return true;
    }
    return false;
}

bool SingleNumberRule::forecastable() const
{
    // Both the first and the last place checked must lie within 1..10.
    return placesInRange(startPlace_, placeCount_);
}

} // namespace marovane
