#include "SplashWindow.h"

#include "SplashPanel.h"

namespace marovane {

SplashWindow::SplashWindow(const QString &productName, std::function<void()> onUserClose)
    : productName(productName)
    , onUserClose(std::move(onUserClose))
{
}

SplashWindow::~SplashWindow()
{
    close();
}

bool SplashWindow::show(const QString &message)
{
    if (panel)
        return false;
    panel = new SplashPanel(productName, onUserClose);
    panel->setMessage(message);
    panel->show();
    panel->raise();
    return true;
}

bool SplashWindow::close()
{
    if (!panel)
        return false;
    SplashPanel *closing = panel;
    panel.clear();
    closing->dismiss();
    // Deleted from the event loop: close() may be reached from inside one of the panel's own
    // handlers.
    closing->deleteLater();
    return true;
}

bool SplashWindow::isOpen() const
{
    return !panel.isNull();
}

SplashPanel *SplashWindow::window() const
{
    return panel.data();
}

} // namespace marovane
