/*
 * Maps a draw number's text to a tile colour and a text colour; both go through carOf, so any text
 * that is not a whole number from 1 to 10 gets the fallback.
 */
#include "NumberColours.h"

#include <array>

namespace marovane {

namespace {

int carOf(const QString &number)
{
    bool ok = false;
    const int car = number.trimmed().toInt(&ok);
    // " 07" trims and parses to 7; "11", "ab" or text that fails to parse give 0.
    return ok && car >= 1 && car <= 10 ? car : 0;
}

} // namespace

QColor numberColour(const QString &number)
{
    // Index 0 serves whatever carOf rejects; indexes 1 to 10 are the cars.
    static const std::array<QColor, 11> colours {QColor(0x8a, 0x96, 0xaa), QColor(0xe6, 0xc2, 0x00),
        QColor(0x1f, 0x8f, 0xe0), QColor(0x4b, 0x4b, 0x4b), QColor(0xff, 0x7a, 0x1a),
        QColor(0x11, 0xc3, 0xc9), QColor(0x5a, 0x3f, 0xf0), QColor(0xa9, 0xb0, 0xba),
        QColor(0xf0, 0x3a, 0x17), QColor(0x8a, 0x1c, 0x10), QColor(0x1f, 0xae, 0x3a)};
    return colours[size_t(carOf(number))];
}

QColor numberTextColour(const QString &number)
{
    // Cars 1, 5 and 7 get the dark text; every other number and rejected text get white.
    switch (carOf(number)) {
    case 1:
    case 5:
    case 7:
        return QColor(0x1a, 0x1f, 0x2b);
    default:
        return Qt::white;
    }
}

} // namespace marovane
