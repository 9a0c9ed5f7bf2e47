/*
 * Logs start-up marks timed by one shared timer that begin() starts; note() prints -1 ms if
 * begin() was never called, and a one-shot event filter marks the window's first exposure.
 */
#include "StartupMarks.h"

#include "AppLog.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace marovane::StartupMarks {

namespace {

QElapsedTimer &sinceMain()
{
    static QElapsedTimer timer;
    return timer;
}

class ExposeWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Expose events also come when a window stops being visible, so only an exposed window
        // counts.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            note("window shown");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void begin()
{
    sinceMain().start();
}

void note(const char *what)
{
    if (lcStartup().isInfoEnabled())
        qCInfo(lcStartup).nospace() << what << " after "
                                    << (sinceMain().isValid() ? sinceMain().elapsed() : -1) << " ms";
}

void watchFirstExpose(QWidget *window)
{
    // After winId() the widget has a native window, so windowHandle() is no longer null.
    window->winId(); // the native window, to watch its first expose
    if (QWindow *handle = window->windowHandle())
        handle->installEventFilter(new ExposeWatch(handle));
}

} // namespace marovane::StartupMarks
