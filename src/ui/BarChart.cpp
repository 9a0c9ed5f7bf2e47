/*
 * Paints a bar chart from the bars, average and top figure given to setBars(). Every setter
 * repaints. Each bar and the average line are scaled against one top figure, so they share a
 * vertical scale. The size hints grow with the number of bars.
 */
#include "BarChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace marovane {

namespace {

const QColor paper(0xfb, 0xfc, 0xfe);
const QColor rule(0xe1, 0xe6, 0xee);
const QColor ink(0x1f, 0x2a, 0x44);
const QColor quietInk(0x5a, 0x66, 0x80);
const QColor averageColour(0xf0, 0x6a, 0x2e);
const QColor focusColour(0x3b, 0x82, 0xd6);

} // namespace

BarChart::BarChart(QWidget *parent)
    : QWidget(parent)
{
    // The paint fills the whole rectangle first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The chart takes the focus only by Tab, and its frame turns blue while it has it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void BarChart::setBars(
    QList<ChartBar> bars, std::optional<double> average, double top, const QString &description)
{
    shown = std::move(bars);
    averageValue = average;
    topValue = top;
    setAccessibleDescription(description);
    setToolTip(description);
    update();
}

void BarChart::setTitle(const QString &text)
{
    title = text;
    update();
}

QSize BarChart::sizeHint() const
{
    // Example: five bars prefer 5 × 46 + 24 = 254 px; with four bars, 208 px gives way to the 240
    // px floor.
    return {qMax(240, int(shown.size()) * 46 + 24), 170};
}

QSize BarChart::minimumSizeHint() const
{
    return {qMax(160, int(shown.size()) * 28 + 24), 130};
}

void BarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), paper);
    painter.setPen(hasFocus() ? QPen(focusColour, 2) : QPen(rule, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    // With no bars, only the background and frame are drawn; this also keeps count above zero for
    // the slot division below.
    if (shown.isEmpty())
        return;

    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const int textHeight = painter.fontMetrics().height();
    const int titleHeight = title.isEmpty() ? 0 : textHeight + 4;
    if (!title.isEmpty()) {
        painter.setPen(quietInk);
        painter.drawText(QRect(10, 6, width() - 20, textHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    // The average's figure stands right of its line.
    QFont small = font;
    small.setPixelSize(11);
    const QString averageText
        = averageValue ? QStringLiteral("平均%1").arg(*averageValue, 0, 'f', 1) : QString();
    // The average's text is given 8 px of room beyond its width; with no average this is 0 and the
    // bars take the full width.
    const int averageWidth = averageValue ? QFontMetrics(small).horizontalAdvance(averageText) + 8 : 0;
    // The bars stand on a base line with room for the figures above and the names below.
    const QRect area
        = rect().adjusted(12, titleHeight + textHeight + 10, -12 - averageWidth, -(textHeight + 10));
    double top = topValue;
    for (const ChartBar &bar : std::as_const(shown))
        top = std::max(top, bar.value.value_or(0));
    top = std::max(top, averageValue.value_or(0));
    // Guards the division in yOf when every figure is zero or negative.
    if (top <= 0)
        top = 1;
    // Example: top 50 and an area 100 px high put a value of 25 at 50 px above the bottom.
    const auto yOf = [&](double value) { return area.bottom() - value / top * area.height(); };

    painter.setPen(rule);
    painter.drawLine(area.left(), area.bottom() + 1, area.right(), area.bottom() + 1);

    const int count = int(shown.size());
    const double slot = double(area.width()) / count;
    // Bars fill 62% of their slot, at most 44 px.
    const double barWidth = std::min(slot * 0.62, 44.0);
    for (int i = 0; i < count; ++i) {
        const ChartBar &bar = shown.at(i);
        const double centre = area.left() + slot * (i + 0.5);
        const double left = centre - barWidth / 2;
        const QRectF valueBox(centre - slot / 2, 0, slot, textHeight);
        if (bar.value) {
            const double y = yOf(*bar.value);
            const QRectF body(
                left, std::min(y, area.bottom() - 2.0), barWidth, std::max(area.bottom() + 1 - y, 3.0));
            QPainterPath path;
            path.addRoundedRect(body, 3, 3);
            painter.fillPath(path, bar.colour);
            painter.setPen(ink);
            // The figure sits 2 px above the bar's top, centred in the bar's slot.
            painter.drawText(valueBox.translated(0, y - textHeight - 2), Qt::AlignCenter, bar.valueText);
        } else {
            // No data: an empty outline the full height, and a dash for the figure.
            const QRectF body(left, area.top(), barWidth, area.height());
            painter.setPen(QPen(bar.colour, 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            painter.setPen(quietInk);
            painter.drawText(body, Qt::AlignCenter, QStringLiteral("—"));
        }
        painter.setPen(ink);
        painter.drawText(
            QRectF(centre - slot / 2, area.bottom() + 4, slot, textHeight), Qt::AlignCenter, bar.label);
    }

    if (averageValue) {
        const double y = yOf(*averageValue);
        painter.setPen(QPen(averageColour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setFont(small);
        painter.setPen(averageColour);
        // The average's label is centred vertically on its line, in the right margin kept free by
        // averageWidth.
        painter.drawText(QRectF(area.right() + 4, y - textHeight / 2.0, averageWidth, textHeight),
            Qt::AlignLeft | Qt::AlignVCenter, averageText);
    }
}

} // namespace marovane
