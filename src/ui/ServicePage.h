#pragma once

#include "PageClicks.h"

#include <QDateTime>
#include <QWebEnginePage>

#include <optional>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace marovane {

class Clock;
class UrlOpener;
class UserGesture;

// The page of the HTML view. It stays where the program put it: in the main frame only the
// program's own navigation proceeds, with the server's redirects that answer it before its page
// arrives; whatever the page's scripts start is refused, in any frame, while the page loads and
// after. A link the user clicked (in the page, in a frame, or asking for a new window) and a form
// the user sent open outside through the URL opener, once the window is ready; such a navigation
// counts as the user's only when `gesture` saw the user act in the view just before and the page's
// engine saw that click land on that very link or form (PageClicks). Addresses of schemes the
// engine does not load are never handed to the desktop.
class ServicePage final : public QWebEnginePage
{
    Q_OBJECT

public:
    ServicePage(
        QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, QObject *parent = nullptr);
    ServicePage(QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, const Clock &clock,
        QObject *parent = nullptr);

    void setWindowReady(bool ready) { windowReady = ready; }

    // How long after the user's act its click report may still come to open the address outside.
    static constexpr qint32 reportWaitMs = 1000;

    // The view's decision on a navigation; public so the rule can be exercised directly.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    // What the page's engine reported the user clicked; public for the same reason.
    PageClicks &pageClicks() { return clicks; }
    // A click report has just been noted: a link or form the user acted on before it came opens
    // outside now, when the report names it.
    void clickReported();

Q_SIGNALS:
    // A navigation or a new window was refused: the view stays on its page.
    void navigationRefused(const QUrl &url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override;

private:
    // The page the main frame shows, as its history tells: it changes when a new page arrives.
    struct ShownPage
    {
        int count = 0;
        int index = -1;
        QUrl url;
        QDateTime visited;
        bool operator==(const ShownPage &) const = default;
    };
    ShownPage shownPage() const;
    bool answersProgramLoad();
    void refuse(const QUrl &url);

    UrlOpener &opener;
    UserGesture *gesture;
    const Clock &clock;
    PageClicks clicks;
    // A link or form the user has just acted on whose report of the click has not come yet: on a
    // loaded machine the engine may ask about the navigation before the page's report arrives.
    struct AwaitedClick
    {
        PageClicks::Kind kind;
        QUrl url;
        qint32 at;
    };
    std::optional<AwaitedClick> awaited;
    bool windowReady = false;
    // The page shown when the program's own navigation began, until that navigation ends.
    std::optional<ShownPage> programLoad;
};

} // namespace marovane
