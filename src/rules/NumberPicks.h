#pragma once

#include "RandomGenerator.h"

#include <QList>
#include <QString>

namespace marovane {

// `n` distinct numbers from 1 to 10, drawn with `between`(1, 10) from the generator's current state
// (a repeat is dropped and drawn again), in ascending order. `n` is limited to 0..10 so that the
// drawing always ends.
QList<qint32> drawDistinctNumbers(RandomGenerator &random, qint32 n);

// A number from 1 to 10 as two digits: "01" ... "09", "10".
QString twoDigits(qint32 number);

// Seeds the generator with `seed` and writes `n` distinct numbers ascending as two digits, joined
// with one space: the forecast of the number pick rules.
QString pickNumbers(RandomGenerator &random, qint32 seed, qint32 n);

} // namespace marovane
