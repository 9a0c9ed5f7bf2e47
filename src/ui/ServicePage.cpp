#include "ServicePage.h"

#include "LinkRule.h"
#include "UrlOpener.h"

#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcWeb, "marovane.web", QtWarningMsg)
}

ServicePage::ServicePage(QWebEngineProfile *profile, UrlOpener &opener, QObject *parent)
    : QWebEnginePage(profile, parent)
    , opener(opener)
{
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServicePage::onNewWindowRequested);
}

bool ServicePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    const LinkAction action = linkAction(url, type == NavigationTypeLinkClicked, windowReady);
    if (action == LinkAction::OpenOutside) {
        qCInfo(lcWeb) << "opening outside:" << url.toDisplayString();
        opener.openUrl(url);
    } else if (action == LinkAction::Refuse) {
        qCInfo(lcWeb) << "navigation refused:" << url.toDisplayString();
    }
    return action == LinkAction::Proceed;
}

void ServicePage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // The request is never opened in a view of ours: no new window appears, whatever the page
    // asks for. A window the user asked for by a click opens its address outside.
    if (windowReady
        && linkAction(request.requestedUrl(), request.isUserInitiated(), true) == LinkAction::OpenOutside)
        opener.openUrl(request.requestedUrl());
}

void ServicePage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &message, int lineNumber, const QString &sourceID)
{
    qCDebug(lcWeb) << "page console:" << sourceID << lineNumber << message;
}

} // namespace marovane
