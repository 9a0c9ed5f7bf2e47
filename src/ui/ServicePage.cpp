#include "ServicePage.h"

#include "LinkRule.h"
#include "UrlOpener.h"
#include "UserGesture.h"

#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcWeb, "marovane.web", QtFatalMsg)
}

ServicePage::ServicePage(QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, QObject *parent)
    : QWebEnginePage(profile, parent)
    , opener(opener)
    , gesture(gesture)
{
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServicePage::onNewWindowRequested);
    // Once a load has ended, a "redirect" can only be the page moving itself (a refresh it declares).
    connect(this, &QWebEnginePage::loadFinished, this, [this] { programLoad = false; });
    // Addresses of schemes the engine does not load itself (mailto:, steam:, ...) would go to the
    // desktop's handlers, outside this page's rule: they are never handed on.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool ServicePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Before start-up has finished every load is the program's own (the page start-up opens).
    if (!windowReady && isMainFrame)
        programLoad = true;
    // A redirect carries on only a load of the program's while it is under way (the page opened at
    // start-up may still be on its way). The engine also counts a refresh the page declares as a
    // redirect, in any frame: that would move the view without a click, and is refused.
    if (windowReady && type == NavigationTypeRedirect && isMainFrame && programLoad && isWebAddress(url))
        return true;
    // Only the program navigates "typed" (pages and their scripts cannot): the page start-up
    // opened proceeds also when the engine asks only after start-up has finished.
    if (windowReady && type == NavigationTypeTyped && isMainFrame && isWebAddress(url)) {
        programLoad = true;
        return true;
    }
    // A followed link or a submitted form (a search box) is the user's when the user has just
    // clicked or pressed Enter; each takes up that gesture, also one that goes nowhere, so a script
    // cannot use it afterwards. What the page starts by itself stays refused.
    const bool userKind = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
    const bool clicked = windowReady && userKind && gesture && gesture->consume();
    const LinkAction action = linkAction(url, clicked, windowReady);
    if (action == LinkAction::OpenOutside) {
        qCInfo(lcWeb) << "opening outside:" << url.toDisplayString();
        opener.openUrl(url);
    } else if (action == LinkAction::Refuse) {
        qCInfo(lcWeb) << "navigation refused:" << url.toDisplayString();
        Q_EMIT navigationRefused(url);
    }
    return action == LinkAction::Proceed;
}

void ServicePage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // The request is never opened in a view of ours: no new window appears, whatever the page
    // asks for. A window the user asked for by a click opens its address outside.
    if (!windowReady)
        return;
    const bool clicked = request.isUserInitiated() && gesture && gesture->consume();
    if (linkAction(request.requestedUrl(), clicked, true) == LinkAction::OpenOutside) {
        qCInfo(lcWeb) << "opening outside:" << request.requestedUrl().toDisplayString();
        opener.openUrl(request.requestedUrl());
    } else {
        qCInfo(lcWeb) << "new window refused:" << request.requestedUrl().toDisplayString();
        Q_EMIT navigationRefused(request.requestedUrl());
    }
}

void ServicePage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &message, int lineNumber, const QString &sourceID)
{
    qCDebug(lcWeb) << "page console:" << sourceID << lineNumber << message;
}

} // namespace marovane
