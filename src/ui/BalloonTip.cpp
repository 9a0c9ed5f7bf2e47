/*
 * A frameless tool-tip window that draws a rounded bubble with an arrow pointing down. showAt()
 * sizes the window to the text, places it and starts the hide timer. outline() supplies both the
 * window mask and the painted shape, so the two always match.
 */
#include "BalloonTip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace marovane {

namespace {
constexpr int arrowHeight = 8;
constexpr int arrowHalf = 7;
constexpr int padX = 12;
constexpr int padY = 7;
} // namespace

BalloonTip::BalloonTip(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Shown without taking the focus from the window under it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(visibleMs);
    connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void BalloonTip::showAt(const QPoint &tipPoint, const QString &text)
{
    message = text;
    setAccessibleName(text); // what a screen reader reads of the bubble
    tip = tipPoint;
    const QFontMetrics metrics(font());
    // Example: text 100 px wide in a font 16 px high gives a 124 × 30 body and a 124 × 38 window.
    const QSize box(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
    resize(box.width(), box.height() + arrowHeight);
    // The bubble stands above the point with the arrow in its middle.
    move(tip.x() - width() / 2, tip.y() - height());
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
    raise();
    update();
    // Restarting the timer on each call keeps a replaced note up for the full 2 500 ms.
    hideTimer.start();
}

QPainterPath BalloonTip::outline() const
{
    const QRectF body(0, 0, width(), height() - arrowHeight);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    const qreal mid = width() / 2.0;
    QPainterPath arrow;
    // The arrow starts 1 px inside the body, so the union leaves no seam between them.
    arrow.moveTo(mid - arrowHalf, body.bottom() - 1);
    arrow.lineTo(mid, height());
    arrow.lineTo(mid + arrowHalf, body.bottom() - 1);
    arrow.closeSubpath();
    return path.united(arrow);
}

void BalloonTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x0f, 0x2a, 0x52), 1));
    painter.setBrush(QColor(0x1d, 0x3a, 0x6b));
    painter.drawPath(outline());
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, width(), height() - arrowHeight), Qt::AlignCenter, message);
}

// Any click on the bubble dismisses it before the timer runs out.
void BalloonTip::mousePressEvent(QMouseEvent *)
{
    hide();
}

} // namespace marovane
