// Links in the HTML view: before start-up has finished the page loads as it likes; after it
// the view keeps its page and only a web address the user clicked, or sent a form to, leaves the
// program, through the URL opener.
#include "FakeHttpServer.h"
#include "GuiTestSupport.h"

#include "ui/LinkRule.h"
#include "ui/MainView.h"
#include "ui/MainWindow.h"
#include "ui/PageClicks.h"
#include "ui/ServicePage.h"
#include "ui/UserGesture.h"

#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

using namespace marovane;

namespace {

const QUrl base(QStringLiteral("http://127.0.0.1:9/page"));

// The test page: four links in rows of 40 pixels, an empty block, then a search box and its
// button (see the file).
QString testPage()
{
    return QString::fromUtf8(test::readBytes(test::fixture(QStringLiteral("links.html"))));
}

enum class Gesture { None, Click, Enter, OtherKey };

void act(QWidget *widget, Gesture gesture)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    switch (gesture) {
    case Gesture::None:
        break;
    case Gesture::Click:
        QCoreApplication::sendEvent(widget, &release);
        break;
    case Gesture::Enter:
        QCoreApplication::sendEvent(widget, &enter);
        break;
    case Gesture::OtherKey:
        QCoreApplication::sendEvent(widget, &letter);
        break;
    }
}

// Stands for the desktop's handlers of a URL scheme.
class SchemeRecorder final : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

QList<QUrl> urls(const QSignalSpy &spy)
{
    QList<QUrl> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.first().toUrl();
    return result;
}

} // namespace

class TestGuiLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void rule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<int>("action");
        const int refuse = int(LinkAction::Refuse);
        const int outside = int(LinkAction::OpenOutside);
        QTest::newRow("http click") << "http://example.invalid/a?b=1&c=2" << true << outside;
        QTest::newRow("https click") << "HTTPS://example.invalid/" << true << outside;
        QTest::newRow("http, not clicked") << "http://example.invalid/" << false << refuse;
        QTest::newRow("file") << "file:///etc/passwd" << true << refuse;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << refuse;
        QTest::newRow("mailto") << "mailto:a@example.invalid" << true << refuse;
        QTest::newRow("unknown scheme") << "ms-settings:display" << true << refuse;
        QTest::newRow("no host") << "http:///path" << true << refuse;
        QTest::newRow("shell characters") << "http://example.invalid/\"&calc&\"" << true << outside;
    }
    void rule()
    {
        QFETCH(QString, url);
        QFETCH(bool, clicked);
        QFETCH(int, action);
        QCOMPARE(int(linkAction(QUrl(url), clicked)), action);
    }

    // The page's click watcher reports what the user clicked; a report lets one navigation to that
    // link, or to that form whatever its fields, count as clicked for three seconds of uptime. A
    // message without the watcher's token is the page's own and reports nothing.
    void clickReports_data()
    {
        QTest::addColumn<QString>("message"); // "@" stands for the watcher's token
        QTest::addColumn<int>("seconds"); // between the click and the navigation
        QTest::addColumn<int>("kind"); // of the navigation
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("clicked");
        const int link = int(PageClicks::Kind::Link);
        const int form = int(PageClicks::Kind::Form);
        const QString one = QStringLiteral("http://example.invalid/one?a=1#b");
        const QString search = QStringLiteral("http://example.invalid/search?q=a+b");
        QTest::newRow("link") << "@ link " + one << 0 << link << one << true;
        QTest::newRow("link, just inside") << "@ link " + one << 3 << link << one << true;
        QTest::newRow("link, just outside") << "@ link " + one << 4 << link << one << false;
        QTest::newRow("another link") << "@ link http://example.invalid/two" << 0 << link << one << false;
        QTest::newRow("link, another query")
            << "@ link http://example.invalid/one" << 0 << link << one << false;
        QTest::newRow("link for a form")
            << "@ link http://example.invalid/search" << 0 << form << search << false;
        QTest::newRow("form") << "@ form http://example.invalid/search" << 0 << form << search << true;
        QTest::newRow("form, its own query")
            << "@ form http://example.invalid/search?x=1" << 1 << form << search << true;
        QTest::newRow("form for a link") << "@ form " + search << 0 << link << search << false;
        QTest::newRow("form, another path")
            << "@ form http://example.invalid/find" << 0 << form << search << false;
        QTest::newRow("other token") << "0123 link " + one << 0 << link << one << false;
        QTest::newRow("token inside") << "x@ link " + one << 0 << link << one << false;
        QTest::newRow("no space") << "@link " + one << 0 << link << one << false;
        QTest::newRow("unknown kind") << "@ button " + one << 0 << link << one << false;
        QTest::newRow("relative") << "@ link /one?a=1#b" << 0 << link << one << false;
        QTest::newRow("two blanks") << "@ link  " + one << 0 << link << one << false;
    }
    void clickReports()
    {
        QFETCH(QString, message);
        QFETCH(int, seconds);
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(bool, clicked);
        test::TestClock clock(1700000000);
        clock.uptimeFollowsTime = true;
        const QString token = QStringLiteral("5f0c9a31d2b84e7aa1c3e6f0b9d27c44");
        PageClicks clicks(clock, token);
        QVERIFY(clicks.scriptSource().contains(token));
        const QString text = QString(message).replace(u'@', token);
        QCOMPARE(clicks.read(text), text.startsWith(token + u' '));
        clock.seconds += seconds;
        QCOMPARE(clicks.take(PageClicks::Kind(kind), QUrl(url)), clicked);
        QVERIFY(!clicks.take(PageClicks::Kind(kind), QUrl(url))); // once only
    }

    // A click or Enter counts for a link for three seconds of uptime, and only once.
    void gestureWindow_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::addColumn<int>("seconds"); // between the gesture and the link
        QTest::addColumn<bool>("counts");
        QTest::newRow("click, at once") << int(Gesture::Click) << 0 << true;
        QTest::newRow("click, just inside") << int(Gesture::Click) << 3 << true;
        QTest::newRow("click, just outside") << int(Gesture::Click) << 4 << false;
        QTest::newRow("Enter, just inside") << int(Gesture::Enter) << 3 << true;
        QTest::newRow("Enter, just outside") << int(Gesture::Enter) << 4 << false;
        QTest::newRow("another key") << int(Gesture::OtherKey) << 0 << false;
        QTest::newRow("no gesture") << int(Gesture::None) << 0 << false;
    }
    void gestureWindow()
    {
        QFETCH(int, gesture);
        QFETCH(int, seconds);
        QFETCH(bool, counts);
        test::TestClock clock(1700000000);
        clock.uptimeFollowsTime = true; // the gesture window is read on the uptime
        QWidget widget;
        QWidget *inner = new QWidget(&widget); // gestures inside the watched widget count too
        UserGesture userGesture(&widget, clock);
        act(inner, Gesture(gesture));
        clock.seconds += seconds;
        QCOMPARE(userGesture.consume(), counts);
        QVERIFY(!userGesture.consume());
    }

    // What the page decides on a navigation. Once start-up has finished, a link the user clicked
    // and a form the user submitted open outside: the user acted in the view and the page saw that
    // very link or form clicked. The same with only one of the two, or with a gesture gone stale,
    // is refused, and so are reloads, other kinds and redirects outside a load of the program's.
    // Only the program itself navigates "typed"; during start-up the page's frames load with it,
    // but what the page starts by itself is refused then too.
    void navigation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<QString>("report"); // what the page saw clicked
        QTest::addColumn<int>("seconds"); // between the gesture and the navigation
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("action");
        const int proceed = int(LinkAction::Proceed);
        const int refuse = int(LinkAction::Refuse);
        const int outside = int(LinkAction::OpenOutside);
        const int click = int(Gesture::Click);
        const int enter = int(Gesture::Enter);
        const int none = int(Gesture::None);
        const int link = QWebEnginePage::NavigationTypeLinkClicked;
        const int form = QWebEnginePage::NavigationTypeFormSubmitted;
        const int redirect = QWebEnginePage::NavigationTypeRedirect;
        const int other = QWebEnginePage::NavigationTypeOther;
        const QString search = QStringLiteral("http://example.invalid/search?q=a+b");
        const QString linkThere = QStringLiteral("link ") + search;
        const QString formThere = QStringLiteral("form http://example.invalid/search");
        QTest::newRow("link, clicked")
            << link << true << click << linkThere << 1 << true << search << outside;
        QTest::newRow("link, in a frame")
            << link << false << click << linkThere << 1 << true << search << outside;
        QTest::newRow("link, click on no link")
            << link << true << click << "" << 1 << true << search << refuse;
        QTest::newRow("link, click on another link")
            << link << true << click << "link http://example.invalid/other" << 1 << true << search << refuse;
        QTest::newRow("link, no gesture in the view")
            << link << true << none << linkThere << 0 << true << search << refuse;
        QTest::newRow("link, by the page") << link << true << none << "" << 0 << true << search << refuse;
        QTest::newRow("link, start-up")
            << link << true << click << linkThere << 0 << false << search << refuse;
        QTest::newRow("form, clicked")
            << form << true << click << formThere << 1 << true << search << outside;
        QTest::newRow("form, Enter") << form << true << enter << formThere << 3 << true << search << outside;
        QTest::newRow("form, by the page") << form << true << none << "" << 0 << true << search << refuse;
        QTest::newRow("form, seen as a link")
            << form << true << click << linkThere << 1 << true << search << refuse;
        QTest::newRow("form, stale gesture")
            << form << true << enter << formThere << 4 << true << search << refuse;
        QTest::newRow("form, to a file") << form << true << enter << "form file:///etc/passwd" << 0 << true
                                         << "file:///etc/passwd" << refuse;
        QTest::newRow("form, https") << form << true << enter << "form https://example.invalid/s" << 0 << true
                                     << "https://example.invalid/s" << outside;
        QTest::newRow("form, start-up") << form << true << none << "" << 0 << false << search << refuse;
        QTest::newRow("typed, by the program") << int(QWebEnginePage::NavigationTypeTyped) << true << none
                                               << "" << 0 << true << search << proceed;
        QTest::newRow("typed, start-up, any page") << int(QWebEnginePage::NavigationTypeTyped) << true << none
                                                   << "" << 0 << false << "data:text/html,x" << proceed;
        QTest::newRow("redirect, no load of the program's")
            << redirect << true << none << "" << 0 << false << search << refuse;
        QTest::newRow("redirect in a frame")
            << redirect << false << none << "" << 0 << false << search << refuse;
        QTest::newRow("frame loads, start-up")
            << other << false << none << "" << 0 << false << search << proceed;
        QTest::newRow("frame loads, after start-up")
            << other << false << click << linkThere << 0 << true << search << refuse;
        QTest::newRow("reload") << int(QWebEnginePage::NavigationTypeReload) << true << click << linkThere
                                << 0 << true << search << refuse;
        QTest::newRow("other") << other << true << click << linkThere << 0 << true << search << refuse;
    }
    void navigation()
    {
        QFETCH(int, type);
        QFETCH(bool, mainFrame);
        QFETCH(int, gesture);
        QFETCH(QString, report);
        QFETCH(int, seconds);
        QFETCH(bool, ready);
        QFETCH(QString, url);
        QFETCH(int, action);
        test::TestClock clock(1700000000);
        clock.uptimeFollowsTime = true; // the gesture window is read on the uptime
        QWidget view;
        RecordingOpener opener;
        QWebEngineProfile profile;
        ServicePage page(&profile, opener, new UserGesture(&view, clock), clock);
        page.setWindowReady(ready);
        QSignalSpy refused(&page, &ServicePage::navigationRefused);
        act(&view, Gesture(gesture));
        if (!report.isEmpty()) {
            const std::optional<PageClicks::Report> seen = PageClicks::parseReport(report);
            QVERIFY(seen);
            page.pageClicks().note(seen->kind, seen->target);
        }
        clock.seconds += seconds;
        const bool accepted
            = page.acceptNavigationRequest(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame);
        QCOMPARE(accepted, action == int(LinkAction::Proceed));
        QCOMPARE(
            opener.opened, action == int(LinkAction::OpenOutside) ? QList<QUrl> {QUrl(url)} : QList<QUrl> {});
        QCOMPARE(urls(refused), action == int(LinkAction::Refuse) ? QList<QUrl> {QUrl(url)} : QList<QUrl> {});
    }

    // On a loaded machine the engine may ask about a clicked link before the page's report of the
    // click arrives: the link opens outside when the report comes soon after and names it, and only
    // then.
    void lateReport_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::addColumn<QString>("reported"); // the link the late report names
        QTest::addColumn<int>("seconds"); // between the navigation and the report
        QTest::addColumn<bool>("opened");
        const QString link = QStringLiteral("http://example.invalid/ad");
        QTest::newRow("report of that link") << int(Gesture::Click) << link << 0 << true;
        QTest::newRow("report of another link")
            << int(Gesture::Click) << QStringLiteral("http://example.invalid/other") << 0 << false;
        QTest::newRow("report too late") << int(Gesture::Click) << link << 2 << false;
        QTest::newRow("no act of the user") << int(Gesture::None) << link << 0 << false;
    }
    void lateReport()
    {
        QFETCH(int, gesture);
        QFETCH(QString, reported);
        QFETCH(int, seconds);
        QFETCH(bool, opened);
        test::TestClock clock(1700000000);
        clock.uptimeFollowsTime = true;
        QWidget view;
        RecordingOpener opener;
        QWebEngineProfile profile;
        ServicePage page(&profile, opener, new UserGesture(&view, clock), clock);
        page.setWindowReady(true);
        act(&view, Gesture(gesture));
        const QUrl link(QStringLiteral("http://example.invalid/ad"));
        QVERIFY(!page.acceptNavigationRequest(link, QWebEnginePage::NavigationTypeLinkClicked, false));
        QVERIFY(opener.opened.isEmpty());
        clock.seconds += seconds;
        page.pageClicks().note(PageClicks::Kind::Link, QUrl(reported));
        page.clickReported();
        QCOMPARE(opener.opened, opened ? QList<QUrl> {link} : QList<QUrl> {});
        // One report opens one address, once.
        page.clickReported();
        QCOMPARE(opener.opened.size(), opened ? 1 : 0);
    }

    // The page address from the service is read as tolerantly as the transport reads addresses;
    // only a web address is shown.
    void pageAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown"); // empty: the view stays empty
        QTest::newRow("plain") << "http://127.0.0.1:9/page"
                               << "http://127.0.0.1:9/page";
        QTest::newRow("blank and bar") << "http://127.0.0.1:9/a page|1"
                                       << "http://127.0.0.1:9/a%20page%7C1";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("no host") << "http:///page"
                                 << "";
    }
    void pageAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        RecordingOpener opener;
        MainWindow window(opener);
        MainView view;
        view.attach(&window);
        QSignalSpy started(window.servicePage(), &QWebEnginePage::loadStarted);
        view.showPage(address);
        if (shown.isEmpty()) {
            QVERIFY(window.webView()->url().isEmpty());
            QVERIFY(started.isEmpty());
        } else {
            QTRY_VERIFY(!started.isEmpty());
            QCOMPARE(window.webView()->url().toString(QUrl::FullyEncoded), shown);
        }
    }

    // Real clicks in the view once start-up has finished: links open outside and the view stays
    // on its page; a mail link goes nowhere, and so does a link whose address is a script. The page
    // moving itself, clicking a link or opening windows is refused, also right after the user
    // clicked on no link.
    void clicksInTheView()
    {
        RecordingOpener opener;
        MainWindow window(opener);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWebEngineView *view = window.webView();
        ServicePage *servicePage = window.servicePage();

        QSignalSpy loaded(servicePage, &QWebEnginePage::loadFinished);
        servicePage->setHtml(testPage(), base); // start-up: the page loads
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(view->url(), base);
        servicePage->setWindowReady(true);
        QSignalSpy refused(servicePage, &ServicePage::navigationRefused);

        // Click on the empty part of the page until the page has been drawn and counts clicks.
        QTRY_VERIFY(view->focusProxy());
        QWidget *surface = view->focusProxy();
        const auto pageClicks = [servicePage] {
            int clicks = -1;
            servicePage->runJavaScript(QStringLiteral("window.clicks"),
                [&clicks](const QVariant &value) { clicks = value.toInt(); });
            (void)QTest::qWaitFor([&clicks] { return clicks >= 0; }, 5000); // -1 tells the caller
            return clicks;
        };
        for (int attempt = 0; attempt < 50 && pageClicks() == 0; ++attempt)
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 250));
        QVERIFY(pageClicks() > 0);
        // The empty block's own handler then clicks the first link and moves the page; the other
        // empty block's opens a window: the user clicked on no link.
        const QUrl one(QStringLiteral("http://example.invalid/one"));
        const QUrl lure(QStringLiteral("http://example.invalid/lure"));
        const QUrl lureWindow(QStringLiteral("http://example.invalid/window"));
        QTRY_VERIFY(urls(refused).contains(one) && urls(refused).contains(lure));
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 300));
        QTRY_VERIFY(urls(refused).contains(lureWindow));
        QVERIFY2(opener.opened.isEmpty(), qPrintable(opener.opened.value(0).toString()));
        QCOMPARE(view->url(), base);

        const QList<QPair<int, QUrl>> links {
            {20, one}, {60, QUrl(QStringLiteral("https://example.invalid/two"))}};
        for (const auto &[y, url] : links) {
            const int before = pageClicks();
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, y));
            QTRY_COMPARE(opener.opened.size(), 1);
            QCOMPARE(opener.opened.takeFirst(), url);
            QTRY_VERIFY(pageClicks() > before);
        }
        // The script of a "javascript:" link, not the link, names where the page goes.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 140));
        QTRY_VERIFY(urls(refused).contains(QUrl(QStringLiteral("http://example.invalid/three"))));
        QVERIFY(opener.opened.isEmpty());

        const int before = pageClicks();
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 100)); // mailto
        QTRY_VERIFY(pageClicks() > before);

        // The search box: sent with Enter, then with its button, it opens outside.
        const QUrl search(QStringLiteral("http://example.invalid/search?q=abc"));
        const int beforeSearch = pageClicks();
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 380));
        QTRY_VERIFY(pageClicks() > beforeSearch);
        QTest::keyClicks(surface, QStringLiteral("abc"));
        QTest::keyClick(surface, Qt::Key_Return);
        QTRY_COMPARE(opener.opened, QList<QUrl> {search});
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 420));
        QTRY_COMPARE(opener.opened, (QList<QUrl> {search, search}));
        opener.opened.clear();
        QCOMPARE(view->url(), base);

        // The page moving itself, opening a window or sending its form is refused.
        const QUrl four(QStringLiteral("http://example.invalid/four"));
        const QUrl five(QStringLiteral("http://example.invalid/five"));
        servicePage->runJavaScript(QStringLiteral("location.href = 'http://example.invalid/four';"
                                                  "window.open('http://example.invalid/five');"));
        QTRY_VERIFY(urls(refused).contains(four) && urls(refused).contains(five));
        servicePage->runJavaScript(QStringLiteral("document.forms[0].submit();"));
        QTRY_VERIFY(urls(refused).contains(search));
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(view->url(), base);
        QVERIFY(pageClicks() > 0); // still the same page: a new one would count from 0

        // The start-up page's load has ended: a redirect now is the page moving itself.
        const auto redirect = QWebEnginePage::NavigationTypeRedirect;
        QVERIFY(!servicePage->acceptNavigationRequest(
            QUrl(QStringLiteral("https://example.invalid/")), redirect, true));
        QVERIFY(!servicePage->acceptNavigationRequest(
            QUrl(QStringLiteral("file:///etc/passwd")), redirect, true));
        QVERIFY(opener.opened.isEmpty());
    }

    // The page moves itself to another address, in the main frame or from a frame: by a refresh it
    // declares a second after it has loaded, or by a script while it is still loading (an image
    // that never comes keeps the load open), before start-up has finished or after. The engine
    // reports most of these as redirects: each is refused and the view stays where the program
    // put it. A server's redirect of the program's own request is followed.
    void pageCannotMoveItself_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("ready"); // when start-up finishes: "start", "loading", "loaded", "never"
        QTest::addColumn<QString>("shown");
        QTest::newRow("refresh in the main frame")
            << QStringLiteral("/refresh") << QStringLiteral("loaded") << QStringLiteral("/refresh");
        QTest::newRow("refresh in a frame")
            << QStringLiteral("/framed") << QStringLiteral("loaded") << QStringLiteral("/framed");
        QTest::newRow("refresh after a server's redirect")
            << QStringLiteral("/start") << QStringLiteral("start") << QStringLiteral("/refresh");
        QTest::newRow("script while loading, start-up")
            << QStringLiteral("/loading") << QStringLiteral("never") << QStringLiteral("/loading");
        QTest::newRow("script while loading, window ready meanwhile")
            << QStringLiteral("/loading") << QStringLiteral("loading") << QStringLiteral("/loading");
        QTest::newRow("script while loading, after server's redirects")
            << QStringLiteral("/hop") << QStringLiteral("loading") << QStringLiteral("/loading");
        QTest::newRow("frame moves the top while loading")
            << QStringLiteral("/framing") << QStringLiteral("never") << QStringLiteral("/framing");
        QTest::newRow("script after loading")
            << QStringLiteral("/loaded") << QStringLiteral("start") << QStringLiteral("/loaded");
    }
    void pageCannotMoveItself()
    {
        QFETCH(QString, opened);
        QFETCH(QString, ready);
        QFETCH(QString, shown);
        RecordingOpener opener;
        MainWindow window(opener);
        ServicePage *page = window.servicePage();
        const QByteArray refresh = "<meta http-equiv=\"refresh\" content=\"1;url=/moved\"><p>here</p>";
        const QByteArray moveSoon
            = "<script>setTimeout(function () { location.href = '/moved'; }, 50);</script>";
        const QHash<QByteArray, QByteArray> pages {{"/refresh", refresh}, {"/inner", refresh},
            {"/framed", "<iframe src=\"/inner\"></iframe>"},
            {"/loading", "<p>here</p><img src=\"/never\">" + moveSoon},
            {"/framing", "<p>here</p><img src=\"/never\"><iframe src=\"/mover\"></iframe>"},
            {"/mover", "<script>setTimeout(function () { top.location.href = '/moved'; }, 50);</script>"},
            {"/loaded",
                "<p>here</p><script>onload = function () { setTimeout(function () {"
                "location.href = '/moved'; }, 50); };</script>"}};
        const QHash<QByteArray, QByteArray> redirects {
            {"/start", "/refresh"}, {"/hop", "/hop2"}, {"/hop2", "/loading"}};
        test::FakeHttpServer server;
        server.handle = [&](QTcpSocket *socket, const QByteArray &request) {
            const QByteArray path = request.split(' ').value(1);
            if (path == "/never") { // the image never comes; start-up may finish meanwhile
                if (ready == u"loading")
                    page->setWindowReady(true);
                return;
            }
            if (redirects.contains(path)) {
                socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path)
                    + "\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            const QByteArray body = pages.value(path, "<p>moved</p>");
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        };
        page->setWindowReady(ready == u"start");
        if (ready == u"loaded")
            connect(page, &QWebEnginePage::loadFinished, page, [page] { page->setWindowReady(true); });
        QSignalSpy refused(page, &ServicePage::navigationRefused);
        window.webView()->setUrl(QUrl(server.url(opened)));
        const QUrl moved(server.url(QStringLiteral("/moved")));
        const auto movedAsked = [&server] {
            return std::any_of(server.requests.cbegin(), server.requests.cend(),
                [](const QByteArray &request) { return request.startsWith("GET /moved"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(urls(refused).contains(moved) || movedAsked(), 10000);
        QTest::qWait(200); // a move let through would have begun by now
        QVERIFY(!movedAsked());
        QVERIFY(urls(refused).contains(moved));
        QCOMPARE(window.webView()->url(), QUrl(server.url(shown)));
        QVERIFY(opener.opened.isEmpty());
    }

    // A frame of another site in the page (an advertisement): a link the user clicks there opens
    // outside. After a click on no link, the frame moving itself or the page is refused.
    void clicksInAFrame()
    {
        test::FakeHttpServer server;
        const QByteArray frame = QStringLiteral("http://localhost:%1/frame")
                                     .arg(QUrl(server.url(QStringLiteral("/"))).port())
                                     .toUtf8();
        const QHash<QByteArray, QByteArray> pages {
            {"/page",
                "<body style=\"margin:0\"><iframe src=\"" + frame
                    + "\" style=\"display:block;border:0;width:240px;height:240px\"></iframe></body>"},
            {"/frame",
                "<body style=\"margin:0\"><a href=\"http://example.invalid/framed\" "
                "style=\"display:block;height:40px\">ad</a><div id=\"nothing\" "
                "style=\"height:150px\">nothing</div>"
                "<script>document.getElementById('nothing').addEventListener('click', function () {"
                "location.href = 'http://example.invalid/frame-lure';"
                "setTimeout(function () { top.location.href = 'http://example.invalid/top-lure'; }, 50); });"
                "</script></body>"}};
        server.answer = [&pages](const QByteArray &request) {
            const QByteArray body = pages.value(request.split(' ').value(1));
            return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        RecordingOpener opener;
        MainWindow window(opener);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ServicePage *page = window.servicePage();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        const QUrl shown(server.url(QStringLiteral("/page")));
        window.webView()->setUrl(shown); // start-up: the page and its frame load
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.first().first().toBool(), true);
        page->setWindowReady(true);
        QSignalSpy refused(page, &ServicePage::navigationRefused);

        // Click on the frame's empty block until the frame has been drawn: its handler moves the
        // frame and then the page.
        QTRY_VERIFY(window.webView()->focusProxy());
        QWidget *surface = window.webView()->focusProxy();
        const QUrl frameLure(QStringLiteral("http://example.invalid/frame-lure"));
        const QUrl topLure(QStringLiteral("http://example.invalid/top-lure"));
        // The engine takes the clicks in order, some time after they are sent: each one is given a
        // second to move the frame, so that none is still on its way when the next comes.
        for (int attempt = 0; attempt < 30 && !urls(refused).contains(frameLure); ++attempt) {
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 100));
            (void)QTest::qWaitFor([&] { return urls(refused).contains(frameLure); }, 1000);
        }
        // Each click on the empty block moves the frame, then the page 50 ms later: wait for every
        // such move, so that none comes after the user's next click and takes up its gesture.
        QTRY_VERIFY(urls(refused).contains(frameLure)
            && urls(refused).count(frameLure) == urls(refused).count(topLure));
        QVERIFY2(opener.opened.isEmpty(), qPrintable(opener.opened.value(0).toString()));

        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(opener.opened, QList<QUrl> {QUrl(QStringLiteral("http://example.invalid/framed"))});
        QCOMPARE(window.webView()->url(), shown);
    }

    // A link of a scheme the engine does not load itself is handed to no program of the desktop,
    // clicked or not.
    void unknownSchemesStayInside_data()
    {
        QTest::addColumn<bool>("clicked");
        QTest::newRow("clicked") << true;
        QTest::newRow("by the page") << false;
    }
    void unknownSchemesStayInside()
    {
        QFETCH(bool, clicked);
        SchemeRecorder desktop;
        for (const char *scheme : {"steam", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
        const auto unregister = qScopeGuard([] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("steam"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        });
        RecordingOpener opener;
        MainWindow window(opener);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ServicePage *page = window.servicePage();
        QCOMPARE(page->settings()->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->setHtml(QStringLiteral("<body style=\"margin:0\"><a href=\"steam://run/1\" "
                                     "style=\"display:block;height:100px\">play</a><script>window.clicks = 0;"
                                     "document.addEventListener('click', function () { window.clicks++; });"
                                     "</script></body>"),
            base);
        QVERIFY(loaded.wait(20000));
        page->setWindowReady(true);
        const auto pageClicks = [page] {
            int clicks = -1;
            page->runJavaScript(QStringLiteral("window.clicks"),
                [&clicks](const QVariant &value) { clicks = value.toInt(); });
            (void)QTest::qWaitFor([&clicks] { return clicks >= 0; }, 5000);
            return clicks;
        };
        if (clicked) {
            QTRY_VERIFY(window.webView()->focusProxy());
            for (int attempt = 0; attempt < 50 && pageClicks() <= 0; ++attempt)
                QTest::mouseClick(window.webView()->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
            QVERIFY(pageClicks() > 0);
        } else {
            page->runJavaScript(QStringLiteral("location.href = 'steam://run/1';"
                                               "location.href = 'mailto:someone@example.invalid';"));
        }
        QTest::qWait(500); // the engine hands such an address on right after the click
        QVERIFY2(desktop.opened.isEmpty(), qPrintable(desktop.opened.value(0).toString()));
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(window.webView()->url(), base);
    }

    // The page start-up opens loads even when the engine asks about its navigation only after
    // start-up has finished (a slow engine start): the program's own navigation is no link.
    void startupPageAfterReady()
    {
        test::FakeHttpServer server;
        server.response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 8\r\n\r\n<p>x</p>";
        RecordingOpener opener;
        MainWindow window(opener);
        window.servicePage()->setWindowReady(true);
        QSignalSpy loaded(window.servicePage(), &QWebEnginePage::loadFinished);
        const QUrl page(server.url(QStringLiteral("/page")));
        window.webView()->setUrl(page);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(window.webView()->url(), page);
        QVERIFY(opener.opened.isEmpty());
        // Only a web address: the program opens no other kind.
        QVERIFY(!window.servicePage()->acceptNavigationRequest(
            QUrl(QStringLiteral("file:///etc/passwd")), QWebEnginePage::NavigationTypeTyped, true));
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiLinks)
#include "tst_gui_links.moc"
