// Closing the splash window while start-up waits for the service ends the program at once,
// with exit code 0 and without the main window. Its own executable: ending leaves every event
// loop of the process.
#include "FakeHttpServer.h"
#include "GuiTestSupport.h"

#include "ui/MainWindow.h"
#include "ui/SplashPanel.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

using namespace marovane;

class TestGuiCancel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void closeSplashWhileConnecting()
    {
        // Reads the requests and never answers, so the client waits for its time-out.
        test::FakeHttpServer stalled;
        stalled.mode = test::FakeHttpServer::Mode::Silent;
        const QString address = stalled.url(QStringLiteral("/"));

        QTemporaryDir dir;
        TestSeams seams(1767225600);
        AppEnvironment env = seams.environment(dir.path());
        env.bootstrapUrl = address;
        env.fallbackUrl = address;
        Application app(env);

        bool mainWindowShown = false;
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (app.mainWindow() && app.mainWindow()->isVisible())
                mainWindowShown = true;
            if (!stalled.requests.isEmpty() && app.splashWindow().isOpen()) {
                closer.stop();
                app.splashWindow().window()->close(); // as the user would
            }
        });
        closer.start();

        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(app.run(), 0);
        // Ended, not waited out: twenty attempts at the stalled address would take minutes.
        QVERIFY2(elapsed.elapsed() < 60000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(app.isEnding());
        QVERIFY(!mainWindowShown);
        QVERIFY(!app.mainWindow());
        QVERIFY(seams.presenter.texts.isEmpty());
        QVERIFY(!stalled.requests.isEmpty());
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiCancel)
#include "tst_gui_cancel.moc"
