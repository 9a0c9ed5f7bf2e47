/*
 * Watches a widget and every child widget, present or added later, through one event filter. A
 * mouse release, or a press of Return, Enter or Space, marks a pending gesture stamped with the
 * clock's uptime. consume() then reports whether it is recent and clears it.
 */
#include "UserGesture.h"

#include "common/Clock.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace marovane {

UserGesture::UserGesture(QWidget *watched, const Clock &clock)
    : QObject(watched)
    , clock(clock)
{
    watch(watched);
}

UserGesture::UserGesture(QWidget *watched)
    : UserGesture(watched, SystemClock::instance())
{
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
    // The uptime wraps; the difference of two readings does not, within 24 days.
    const qint32 elapsed = qint32(quint32(clock.uptime()) - quint32(since));
    const bool acted = pending && elapsed >= 0 && elapsed <= windowMs;
    // Cleared even when too old, so each gesture counts at most once.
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
        noteGesture();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            noteGesture();
        break;
    }
    default:
        break;
    }
    // Events are only observed, never swallowed.
    return QObject::eventFilter(watched, event);
}

void UserGesture::noteGesture()
{
    pending = true;
    since = clock.uptime();
}

} // namespace marovane
