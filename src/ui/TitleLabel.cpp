#include "TitleLabel.h"

#include <QMouseEvent>
#include <QWindow>

namespace marovane {

TitleLabel::TitleLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TitleLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The window manager moves the window best (it snaps and knows the screens); without one,
    // the window follows the pointer here.
    QWindow *handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    dragging = true;
    grabOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void TitleLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    window()->move(event->globalPosition().toPoint() - grabOffset);
    event->accept();
}

void TitleLabel::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QLabel::mouseReleaseEvent(event);
}

void TitleLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The window has a fixed design size: a double click on the title does not maximise it.
    event->accept();
}

} // namespace marovane
