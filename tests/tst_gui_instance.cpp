// One running copy per user session: the guard itself across threads, and the real program
// started beside a running copy, after a crashed one and while one ends.
#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "DrawSchedule.h"
#include "PlanService.h"
#include "app/SingleInstance.h"
#include "ui/MainWindow.h"
#include "ui/SplashPanel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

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
struct ProgramRun
{
    explicit ProgramRun(const QString &folder)
    {
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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
};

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
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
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
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(peer.readAll(), QByteArray());
        QCOMPARE(asked.count(), 0);
        QVERIFY(running.isListening());
    }

    // The real program started while the client runs with its window minimised: it ends with 0
    // and the running window comes back to the front.
    void secondStartShowsRunningWindow()
    {
        QTemporaryDir serviceDir;
        QTemporaryDir workDir;
        QTemporaryDir secondDir;
        TestSeams seams(QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20);
        QRandomGenerator random(7);
        const ServiceOptions options = localServiceOptions(serviceDir);
        PlanService service(options, seams.clock, random);
        QVERIFY(service.start());
        Application app(seams.environment(workDir.path(), service.baseUrl()));

        SingleInstance instance(SingleInstance::sessionServerName());
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        connect(&instance, &SingleInstance::showRequested, &instance, [&app] { app.bringToFront(); });
        QVERIFY(app.start());
        MainWindow *window = app.mainWindow();
        window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), 5000);

        ProgramRun second(secondDir.path());
        QVERIFY(second.ended(30000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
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
