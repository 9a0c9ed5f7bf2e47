// One running copy per user session: the guard itself across threads, and the real program
// started beside a running copy, after a crashed one and while one ends.
#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "DrawSchedule.h"
#include "PlanService.h"
#include "app/SingleInstance.h"
#include "service/ProtocolConfig.h"
#include "ui/SplashPanel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

using namespace marovane;
using namespace std::chrono_literals;

namespace {

// The guard's socket file: the name itself, or the name in the temporary folder.
QString socketPath(const QString &name)
{
    return name.contains(u'/') ? name : QDir(QDir::tempPath()).filePath(name);
}

// Runs an object's events in a thread of its own, as another process would.
class Elsewhere
{
public:
    explicit Elsewhere(QObject &object)
        : object(object)
    {
        object.moveToThread(&thread);
        thread.start();
    }
    ~Elsewhere()
    {
        QMetaObject::invokeMethod(
            &object, [this] { object.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    template<typename F> void run(F f)
    {
        QMetaObject::invokeMethod(&object, f, Qt::BlockingQueuedConnection);
    }

private:
    QObject &object;
    QThread thread;
};

// A start of the real program in `folder`.
// `variable` is set in its environment when given; the program's log (standard error) is then
// read by the test, not forwarded.
struct ProgramRun
{
    explicit ProgramRun(const QString &folder, const QPair<QString, QString> &variable = {})
    {
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(
            variable.first.isEmpty() ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!variable.first.isEmpty()) {
            env.insert(variable.first, variable.second);
            QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                [this] { log += process.readAllStandardError(); });
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MAROVANE_CLIENT_PROGRAM), {});
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Waits while this thread's events run, so a guard here can answer.
    bool ended(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    QProcess process;
    QByteArray log;
};

// How many shown top-level windows of the display the X server stacks above `window`.
int shownAbove(WId window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return -1;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return -1;
    const xcb_window_t *children = xcb_query_tree_children(tree.get()); // bottom first
    const int count = xcb_query_tree_children_length(tree.get());
    int above = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == xcb_window_t(window)) {
            above = 0;
            continue;
        }
        if (above < 0)
            continue;
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            ++above;
    }
    return above;
}

// Asks like a later start, without ever listening itself.
bool answersShow(const QString &name)
{
    QLocalSocket asking;
    asking.connectToServer(name);
    if (!asking.waitForConnected(3000))
        return false;
    asking.write("show\n");
    QByteArray reply;
    while (!reply.endsWith('\n') && asking.waitForReadyRead(3000))
        reply += asking.readAll();
    return reply == "shown\n";
}

} // namespace

class TstGuiInstance : public QObject
{
    Q_OBJECT

private slots:
    // The running copy answers a later start, which then ends; once the running copy has gone, the
    // next start runs.
    void secondClaim()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        SingleInstance running(name);
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QVERIFY(running.isListening());
        QSignalSpy asked(&running, &SingleInstance::showRequested);
        {
            Elsewhere other(running);
            SingleInstance later(name);
            QCOMPARE(later.claim(3s), SingleInstance::Claim::Other);
            QVERIFY(!later.isListening());
            QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 5000);
            other.run([&running] { running.release(); });
        }
        QVERIFY(!QFile::exists(socketPath(name)));
        SingleInstance next(name);
        QCOMPARE(next.claim(3s), SingleInstance::Claim::First);
    }

    // A copy that is ending takes the call but drops it without an answer until it is gone; the
    // new start waits for it instead of giving up (the updater starts the new program just as the
    // old one closes).
    void runningCopyEnding()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        QLocalServer ending;
        QVERIFY(ending.listen(name));
        int dropped = 0;
        connect(&ending, &QLocalServer::newConnection, &ending, [&] {
            while (ending.hasPendingConnections())
                ending.nextPendingConnection()->abort();
            if (++dropped == 3)
                ending.close();
        });
        Elsewhere other(ending);
        SingleInstance next(name);
        QCOMPARE(next.claim(10s), SingleInstance::Claim::First);
        QVERIFY(dropped >= 3);
        QVERIFY(next.isListening());
    }

    // Whatever a peer sends other than the one request is dropped unanswered; the guard keeps
    // listening.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("other word") << QByteArrayLiteral("quit\n");
        QTest::newRow("too long") << QByteArray(4096, 'x');
        QTest::newRow("show without end of line, then more") << QByteArrayLiteral("showshowshow\n");
    }
    void hostileRequests()
    {
        QFETCH(QByteArray, request);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        SingleInstance running(name);
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QSignalSpy asked(&running, &SingleInstance::showRequested);
        QLocalSocket peer;
        peer.connectToServer(name);
        QVERIFY(peer.waitForConnected(5000));
        peer.write(request);
        // Well inside the guard's wait for a silent peer (5 s), so only the refusal itself passes.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 2000);
        QCOMPARE(peer.readAll(), QByteArray());
        QCOMPARE(asked.count(), 0);
        QVERIFY(running.isListening());
    }

    // The real program started while the real program runs under another window: the second start
    // ends with 0 before it touches its folder, and the running copy's main window comes to the front.
    void secondStartShowsRunningWindow()
    {
        QTemporaryDir serviceDir;
        QTemporaryDir firstDir;
        QTemporaryDir secondDir;
        TestSeams seams(QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20);
        QRandomGenerator random(7);
        // The client's bootstrap port, on a loopback address of the test's own.
        ServiceOptions options = localServiceOptions(serviceDir);
        options.listenAddress = QHostAddress(QStringLiteral("127.0.0.18"));
        options.port = ProtocolConfig::bootstrapPort;
        PlanService service(options, seams.clock, random);
        QVERIFY(service.start());
        QVERIFY(test::writeBytes(QDir(firstDir.path()).filePath(QStringLiteral("配置.ini")),
            QByteArrayLiteral("[Protocol]\r\nbootstrapHost=127.0.0.18\r\n")));

        ProgramRun first(
            firstDir.path(), {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("marovane.startup=true")});
        QTRY_VERIFY2_WITH_TIMEOUT(first.log.contains("window shown"), first.log.constData(), 60000);

        // Another window comes on top and stays there for a second: the running copy has settled.
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.setGeometry(0, 0, 1280, 1024);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(QTest::qWaitFor(
            [&other] {
                other.raise();
                if (!QTest::qWaitFor([&other] { return shownAbove(other.winId()) == 0; }, 5000))
                    return false;
                QTest::qWait(1000);
                return shownAbove(other.winId()) == 0;
            },
            30000));

        ProgramRun second(secondDir.path());
        QVERIFY(second.ended(30000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(shownAbove(other.winId()) > 0, 10000);
        QCOMPARE(first.process.state(), QProcess::Running);
        // It ended before it wrote or read anything in its folder.
        QVERIFY(QDir(secondDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // Asked while it still connects, the client raises its splash window: the main window is not
    // there yet.
    void showRequestDuringStartup()
    {
        QTemporaryDir dir;
        TestSeams seams(QDateTime::currentSecsSinceEpoch());
        Application app(seams.environment(dir.path()));
        QVERIFY(app.splashWindow().show(QStringLiteral("正在连接服务器……")));
        SplashPanel *panel = app.splashWindow().window();
        panel->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isMinimized(), 5000);
        app.bringToFront();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isMinimized() && panel->isVisible(), 5000);
        QVERIFY(!app.mainWindow());
        app.splashWindow().close();
    }

    // A copy killed outright leaves its socket behind; the next start still runs, listens before
    // it connects to the service, and answers a third start, which ends with 0.
    void startAfterCrash()
    {
        const QString name = SingleInstance::sessionServerName();
        QTemporaryDir firstDir;
        QTemporaryDir secondDir;
        QTemporaryDir thirdDir;
        {
            ProgramRun crashing(firstDir.path());
            QTRY_VERIFY_WITH_TIMEOUT(answersShow(name), 30000);
            crashing.process.kill();
            QVERIFY(crashing.ended(10000));
        }
        QVERIFY(QFile::exists(socketPath(name)));

        ProgramRun next(secondDir.path());
        QTRY_VERIFY_WITH_TIMEOUT(answersShow(name), 30000);
        ProgramRun third(thirdDir.path());
        QVERIFY(third.ended(30000));
        QCOMPARE(third.process.exitCode(), 0);
        QCOMPARE(next.process.state(), QProcess::Running);
    }
};

MAROVANE_GUI_TEST_MAIN(TstGuiInstance)
#include "tst_gui_instance.moc"
