/*
 * Paints one place of the draw as a rounded tile coloured by its number, and keeps the screen
 * reader's name in step through setNumber.
 */
#include "NumberLabel.h"

#include "AccessibleText.h"
#include "NumberColours.h"

#include <QPainter>

namespace marovane {

NumberLabel::NumberLabel(int place, QWidget *parent)
    : QLabel(parent)
    , placeNumber(place)
{
    setAlignment(Qt::AlignCenter);
}

void NumberLabel::setNumber(const QString &number)
{
    setText(number);
    // Trimming drops the trailing space when the number is empty, leaving only the place name.
    nameControl(this, (placeName(placeNumber) + u' ' + number).trimmed());
}

void NumberLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on pixels, so antialiasing keeps it sharp.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor colour = numberColour(text());
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, colour.lighter(118));
    fill.setColorAt(1, colour.darker(112));
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 5, 5);
    painter.setPen(numberTextColour(text()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace marovane
