#pragma once

#include <QColor>
#include <QString>

namespace marovane {

// The colour of each car, 01 to 10, as race boards paint them; grey for any other text.
QColor numberColour(const QString &number);
// A text colour that reads well on numberColour(number).
QColor numberTextColour(const QString &number);

} // namespace marovane
