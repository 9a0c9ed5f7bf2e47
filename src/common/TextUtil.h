#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// Value of the leading decimal number of a text as a 32-bit signed integer.
// Leading blanks and one sign are allowed; a text that starts with no digit gives 0.
// Values beyond the 32-bit range wrap modulo 2^32.
qint32 wholeNumber(const QString &text);

// The general number format with 13 significant digits ("%.13g").
QString realText(double value);

// Round half away from zero to `places` decimals, with a small nudge (1e-12)
// so that values such as 66.665 stored as 66.66499999... still round up.
double roundTo(double value, int places);

// Cut a text at every occurrence of a separator. An empty text gives no pieces;
// adjacent separators give an empty piece, a leading separator an empty first piece,
// and the rest after the last separator is a piece only when it is not empty.
QStringList cutText(const QString &text, const QString &separator);

// A text of at most `limit` characters: a longer one is cut and ends in "…". A character made of
// two UTF-16 units is never split.
QString boundedText(const QString &text, qsizetype limit);

} // namespace marovane
