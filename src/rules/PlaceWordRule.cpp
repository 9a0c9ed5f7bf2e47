/*
 * Stores the place and reads the drawn number at that place as the value the two-word base judges.
 */
#include "PlaceWordRule.h"

#include "common/TextUtil.h"

namespace marovane {

bool PlaceWordRule::configure(qint32 place, const QString &name)
{
    place_ = place;
    setName(name);
    return forecastable();
}

bool PlaceWordRule::forecastable() const
{
    return placesInRange(place_, 1);
}

bool PlaceWordRule::valueOf(const QStringList &numbers, qint64 &value) const
{
    const QString drawn = numberAt(numbers, place_);
    value = wholeNumber(drawn);
    // False when the list has no number at that place, so no value is judged.
    return !drawn.isEmpty();
}

} // namespace marovane
