#include "UserGesture.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace marovane {

UserGesture::UserGesture(QWidget *watched)
    : QObject(watched)
{
    watch(watched);
}

void UserGesture::watch(QObject *object)
{
    object->installEventFilter(this);
    // The view makes its drawing surface only once a page shows.
    for (QObject *child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool UserGesture::consume()
{
    const bool acted = pending && since.elapsed() <= windowMs;
    pending = false;
    return acted;
}

bool UserGesture::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            watch(child);
        break;
    case QEvent::MouseButtonRelease:
        pending = true;
        since.start();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            pending = true;
            since.start();
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace marovane
