#pragma once

#include <QWebEnginePage>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace marovane {

class UrlOpener;
class UserGesture;

// The page of the HTML view. Once the window is ready it keeps its page: links the user clicks
// (in the page, in a frame, or asking for a new window) and forms the user submits open in the
// desktop's browser through the URL opener, and every other navigation is refused. `gesture`
// tells a click from a script that moves the page by itself; without one no link counts as clicked.
// A redirect is followed only within a load the program started, so a refresh the page declares
// (which the engine reports as a redirect) cannot move it, and addresses of schemes the engine does
// not load are never handed to the desktop.
class ServicePage final : public QWebEnginePage
{
    Q_OBJECT

public:
    ServicePage(
        QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, QObject *parent = nullptr);

    void setWindowReady(bool ready) { windowReady = ready; }

    // The view's decision on a navigation; public so the rule can be exercised directly.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);

Q_SIGNALS:
    // A navigation or a new window was refused: the view stays on its page.
    void navigationRefused(const QUrl &url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override;

private:
    UrlOpener &opener;
    UserGesture *gesture;
    bool windowReady = false;
    bool programLoad = false; // a main-frame load the program started is under way
};

} // namespace marovane
