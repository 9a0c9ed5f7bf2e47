#include "PlacePicksRule.h"

#include "NumberPicks.h"
#include "common/PlaceWords.h"

namespace marovane {

PlacePicksRule::PlacePicksRule(RandomGenerator &random)
    : ForecastRule(random)
{
}

bool PlacePicksRule::configure(qint32 place, qint32 count, const QString &title, qint32 periods)
{
    place_ = place;
    count_ = count;
    setLayout(2);
    if (periods == 0)
        periods = 3;
    QString name = title;
    if (name.isEmpty()) {
        // A place without a word of its own gives none.
        name = PlaceWords::word(place) + QString::number(count) + QStringLiteral("胆")
            + QString::number(periods) + QStringLiteral("期");
    }
    setName(name);
    setPeriods(periods);
    return forecastable();
}

std::unique_ptr<ForecastRule> PlacePicksRule::clone() const
{
    return std::make_unique<PlacePicksRule>(*this);
}

QString PlacePicksRule::取下期预测(qint32 seed) const
{
    return pickNumbers(random(), seed, count_);
}

bool PlacePicksRule::验证预测(const QStringList &numbers, const QString &forecast) const
{
    // Both sides use two digits, so finding the drawn number in the text is a membership test. A place
    // the list does not hold gives the empty text, which must not count as found.
    const QString drawn = numberAt(numbers, place_);
    return forecastable() && !drawn.isEmpty() && forecast.contains(drawn);
}

bool PlacePicksRule::forecastable() const
{
    return placesInRange(place_, 1) && countInRange(count_);
}

} // namespace marovane
