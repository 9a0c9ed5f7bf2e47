#pragma once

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
    // The window is drawn by the event loop, which start-up leaves running while it waits for the
    // service.
    SplashWindow(const QString &productName, std::function<void()> onUserClose);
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
    QPointer<SplashPanel> panel;
};

} // namespace marovane
