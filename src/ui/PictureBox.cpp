/*
 * Paints an SVG resource scaled to the widget's whole rectangle; the renderer is a child object,
 * so the widget owns it.
 */
#include "PictureBox.h"

#include <QPainter>
#include <QSvgRenderer>

namespace marovane {

PictureBox::PictureBox(const QString &resource, QWidget *parent)
    : QWidget(parent)
    , picture(new QSvgRenderer(resource, this))
{
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    picture->render(&painter, QRectF(rect()));
}

} // namespace marovane
