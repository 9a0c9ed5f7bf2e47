// Links in the HTML view: before start-up has finished the page loads as it likes; after it
// the view keeps its page and only a web address the user clicked leaves the program, through
// the URL opener.
#include "GuiTestSupport.h"

#include "ui/LinkRule.h"
#include "ui/MainWindow.h"
#include "ui/ServicePage.h"

#include <QFile>
#include <QSignalSpy>
#include <QWebEngineView>

using namespace marovane;

namespace {

const QUrl base(QStringLiteral("http://127.0.0.1:9/page"));

// The test page: four links in rows of 40 pixels (see the file).
QString testPage()
{
    return QString::fromUtf8(test::readBytes(test::fixture(QStringLiteral("links.html"))));
}

} // namespace

class TestGuiLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("action");
        const int proceed = int(LinkAction::Proceed);
        const int refuse = int(LinkAction::Refuse);
        const int outside = int(LinkAction::OpenOutside);
        QTest::newRow("start-up, page") << "http://127.0.0.1:19200/page" << false << false << proceed;
        QTest::newRow("start-up, any scheme") << "file:///etc/passwd" << true << false << proceed;
        QTest::newRow("http click") << "http://example.invalid/a?b=1&c=2" << true << true << outside;
        QTest::newRow("https click") << "HTTPS://example.invalid/" << true << true << outside;
        QTest::newRow("http, not clicked") << "http://example.invalid/" << false << true << refuse;
        QTest::newRow("file") << "file:///etc/passwd" << true << true << refuse;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << true << refuse;
        QTest::newRow("mailto") << "mailto:a@example.invalid" << true << true << refuse;
        QTest::newRow("unknown scheme") << "ms-settings:display" << true << true << refuse;
        QTest::newRow("no host") << "http:///path" << true << true << refuse;
        QTest::newRow("shell characters") << "http://example.invalid/\"&calc&\"" << true << true << outside;
    }
    void rule()
    {
        QFETCH(QString, url);
        QFETCH(bool, clicked);
        QFETCH(bool, ready);
        QFETCH(int, action);
        QCOMPARE(int(linkAction(QUrl(url), clicked, ready)), action);
    }

    // Real clicks in the view once start-up has finished: links open outside and the view stays
    // on its page; a mail link goes nowhere; the page moving itself or opening windows without a
    // click is refused.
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

        const QList<QPair<int, QUrl>> links {{20, QUrl(QStringLiteral("http://example.invalid/one"))},
            {60, QUrl(QStringLiteral("https://example.invalid/two"))},
            {140, QUrl(QStringLiteral("http://example.invalid/three"))}};
        for (const auto &[y, url] : links) {
            const int before = pageClicks();
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, y));
            QTRY_COMPARE(opener.opened.size(), 1);
            QCOMPARE(opener.opened.takeFirst(), url);
            QTRY_VERIFY(pageClicks() > before);
        }

        const int before = pageClicks();
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 100)); // mailto
        QTRY_VERIFY(pageClicks() > before);
        servicePage->runJavaScript(QStringLiteral("location.href = 'http://example.invalid/four';"
                                                  "window.open('http://example.invalid/five');"));
        QTest::qWait(500);
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(view->url(), base);
        QVERIFY(pageClicks() > 0); // still the same page: a new one would count from 0

        // A redirect carries on a load already under way, such as the start-up page's.
        const auto redirect = QWebEnginePage::NavigationTypeRedirect;
        QVERIFY(servicePage->acceptNavigationRequest(
            QUrl(QStringLiteral("https://example.invalid/")), redirect, true));
        QVERIFY(!servicePage->acceptNavigationRequest(
            QUrl(QStringLiteral("file:///etc/passwd")), redirect, true));
        QVERIFY(opener.opened.isEmpty());
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiLinks)
#include "tst_gui_links.moc"
