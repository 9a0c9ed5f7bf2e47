#include "ServicePage.h"

#include "LinkRule.h"
#include "UrlOpener.h"
#include "UserGesture.h"
#include "common/Clock.h"

#include <QLoggingCategory>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcWeb, "marovane.web", QtFatalMsg)
}

ServicePage::ServicePage(QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, QObject *parent)
    : ServicePage(profile, opener, gesture, SystemClock::instance(), parent)
{
}

ServicePage::ServicePage(
    QWebEngineProfile *profile, UrlOpener &opener, UserGesture *gesture, const Clock &clock, QObject *parent)
    : QWebEnginePage(profile, parent)
    , opener(opener)
    , gesture(gesture)
    , clock(clock)
    , clicks(clock)
{
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServicePage::onNewWindowRequested);
    // Once the load has stopped, the program's navigation has arrived or failed: no redirect answers
    // it any more.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { programLoad.reset(); });
    // Addresses of schemes the engine does not load itself (mailto:, steam:, ...) would go to the
    // desktop's handlers, outside this page's rule: they are never handed on.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QWebEngineScript watcher;
    watcher.setName(QStringLiteral("marovane-clicks"));
    watcher.setSourceCode(clicks.scriptSource());
    watcher.setWorldId(QWebEngineScript::ApplicationWorld);
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setRunsOnSubFrames(true);
    scripts().insert(watcher);
}

ServicePage::ShownPage ServicePage::shownPage() const
{
    QWebEngineHistory *pages = history();
    const QWebEngineHistoryItem current = pages->currentItem();
    return {pages->count(), pages->currentItemIndex(), current.url(), current.lastVisited()};
}

bool ServicePage::answersProgramLoad()
{
    // The engine reports a server's redirect and a page moving itself while it loads (a script, a
    // refresh it declares, a frame moving the top) alike. A server's redirect answers the program's
    // request before any page has arrived: the history still shows the page of before. Once the
    // new page is there, every "redirect" is the page's own.
    if (programLoad && *programLoad == shownPage())
        return true;
    programLoad.reset();
    return false;
}

bool ServicePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Only the program navigates "typed" (pages and their scripts cannot): the page start-up opens,
    // also when the engine asks only after start-up has finished. Before then the program may open
    // any page.
    if (type == NavigationTypeTyped && isMainFrame && (!windowReady || isWebAddress(url))) {
        programLoad = shownPage();
        return true;
    }
    if (type == NavigationTypeRedirect && isMainFrame && isWebAddress(url) && answersProgramLoad())
        return true;
    // The frames of the page start-up opened load with it. In a frame, a server's redirect cannot be
    // told from the frame moving itself: both are refused.
    if (type == NavigationTypeOther && !isMainFrame && !windowReady)
        return true;
    // A followed link or a sent form (a search box) is the user's when the user has just clicked
    // or pressed Enter in the view and the page saw that click on that link or form; each takes up
    // the gesture, also one that goes nowhere, so a script cannot use it afterwards.
    bool clicked = false;
    if (windowReady && (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted)) {
        const auto kind = type == NavigationTypeLinkClicked ? PageClicks::Kind::Link : PageClicks::Kind::Form;
        const bool acted = gesture && gesture->consume();
        clicked = acted && clicks.take(kind, url);
        // The user acted but the page has not told where yet: its report may still come, and only a
        // report of a click on this very link or form opens it then.
        if (acted && !clicked && linkAction(url, true) == LinkAction::OpenOutside)
            awaited = AwaitedClick {kind, url, clock.uptime()};
    }
    if (linkAction(url, clicked) == LinkAction::OpenOutside) {
        qCInfo(lcWeb) << "opening outside:" << url.toDisplayString();
        opener.openUrl(url);
    } else {
        refuse(url);
    }
    return false;
}

void ServicePage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // The request is never opened in a view of ours: no new window appears, whatever the page
    // asks for. A window the user asked for by clicking a link, or by sending a form, opens its
    // address outside.
    if (!windowReady)
        return;
    const QUrl url = request.requestedUrl();
    const bool clicked = request.isUserInitiated() && gesture && gesture->consume()
        && (clicks.take(PageClicks::Kind::Link, url) || clicks.take(PageClicks::Kind::Form, url));
    if (linkAction(url, clicked) == LinkAction::OpenOutside) {
        qCInfo(lcWeb) << "opening outside:" << url.toDisplayString();
        opener.openUrl(url);
    } else {
        refuse(url);
    }
}

void ServicePage::refuse(const QUrl &url)
{
    qCInfo(lcWeb) << "navigation refused:" << url.toDisplayString();
    Q_EMIT navigationRefused(url);
}

void ServicePage::clickReported()
{
    if (!awaited)
        return;
    const AwaitedClick waiting = *awaited;
    awaited.reset();
    const qint32 since = qint32(quint32(clock.uptime()) - quint32(waiting.at));
    if (since >= 0 && since <= reportWaitMs && clicks.take(waiting.kind, waiting.url)) {
        qCInfo(lcWeb) << "opening outside:" << waiting.url.toDisplayString();
        opener.openUrl(waiting.url);
    }
}

void ServicePage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &message, int lineNumber, const QString &sourceID)
{
    // The click watcher's reports carry its token, which is not logged.
    if (clicks.read(message)) {
        qCDebug(lcWeb) << "the page reported a click";
        clickReported();
        return;
    }
    qCDebug(lcWeb) << "page console:" << sourceID << lineNumber << message;
}

} // namespace marovane
