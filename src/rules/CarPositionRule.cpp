/*
 * Forecasts a set of distinct places for one car, and counts a hit when the number drawn at one of
 * those places equals the car.
 */
#include "CarPositionRule.h"

#include "NumberPicks.h"
#include "common/TextUtil.h"

namespace marovane {

CarPositionRule::CarPositionRule(RandomGenerator &random)
    : ForecastRule(random)
{
}

bool CarPositionRule::configure(qint32 car, qint32 count, const QString &title, qint32 periods)
{
    car_ = car;
    count_ = count;
    setLayout(2);
    if (periods == 0)
        periods = 3;
    setName(title.isEmpty() ? QString::number(car) + QStringLiteral("号车位置") : title);
    setPeriods(periods);
    return forecastable();
}

std::unique_ptr<ForecastRule> CarPositionRule::clone() const
{
    return std::make_unique<CarPositionRule>(*this);
}

QString CarPositionRule::取下期预测(qint32 seed) const
{
    // The forecast text lists places, not numbers: count distinct values from 1 to 10, ascending,
    // for example "02 05 09".
    return pickNumbers(random(), seed, count_);
}

bool CarPositionRule::验证预测(const QStringList &numbers, const QString &forecast) const
{
    if (!forecastable())
        return false;
    const QStringList places = cutText(forecast, QStringLiteral(" "));
    // Only the first count_ entries of the forecast are looked at, and fewer if the text holds
    // fewer.
    for (qsizetype i = 0; i < count_ && i < places.size(); ++i) {
        // Places are counted from the front only; a place the list does not hold is passed over.
        const qint32 place = wholeNumber(places.at(i));
        // The drawn list gives the car in each place, so place p hits when element p-1 reads car_.
        if (place >= 1 && place <= numbers.size() && wholeNumber(numbers.at(place - 1)) == car_)
            return true;
    }
    return false;
}

bool CarPositionRule::forecastable() const
{
    // Cars are numbered 1 to 10.
    return car_ >= 1 && car_ <= 10 && countInRange(count_);
}

} // namespace marovane
