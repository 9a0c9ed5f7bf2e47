#pragma once

#include "common/EventPump.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace marovane {

class SplashPanel;

// Owns the splash window while it exists. Lives for the whole run; the window itself exists
// only between show and close.
class SplashWindow
{
public:
    // `pump` lets the opened window be drawn.
    SplashWindow(const QString &productName, std::function<void()> onUserClose, EventPump pump);
    ~SplashWindow();
    SplashWindow(const SplashWindow &) = delete;
    SplashWindow &operator=(const SplashWindow &) = delete;

    // Opens the splash with `message`; false, with nothing changed, when it is already open.
    bool show(const QString &message);
    // Destroys the splash; false when there is none.
    bool close();

    bool isOpen() const;
    SplashPanel *window() const;

private:
    QString productName;
    std::function<void()> onUserClose;
    EventPump pump;
    QPointer<SplashPanel> panel;
};

} // namespace marovane
