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
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

    // Another user's socket or lock file in the shared folder, or anything but a socket at the
    // socket's place, does not make the start end: the claim fails, the program runs without the
    // guard, and the stranger's file is left as it is. Files of another user stand in here as this
    // user's files seen by a guard told to trust another user id.
    void strangersFilesDoNotStopTheProgram_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("strangers");
        QTest::newRow("another user's socket, answering") << QStringLiteral("socket") << true;
        QTest::newRow("another user's lock file") << QStringLiteral("lock") << true;
        QTest::newRow("a plain file at the socket's place") << QStringLiteral("file") << false;
        QTest::newRow("a folder at the socket's place") << QStringLiteral("folder") << false;
    }
    void strangersFilesDoNotStopTheProgram()
    {
#ifndef Q_OS_UNIX
        QSKIP("user ids and socket files are POSIX matters");
#else
        QFETCH(QString, planted);
        QFETCH(bool, strangers);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        const uint me = ::getuid();
        SingleInstance guard(name, strangers ? me + 1 : me);
        QLocalServer stranger;
        if (planted == u"socket") {
            QVERIFY(stranger.listen(name));
            connect(&stranger, &QLocalServer::newConnection, &stranger, [&stranger] {
                QLocalSocket *peer = stranger.nextPendingConnection();
                peer->write("shown\n");
                peer->flush();
            });
        } else if (planted == u"lock") {
            QVERIFY(test::writeBytes(guard.lockPath(), "4242\nother\nhost\n"));
        } else if (planted == u"file") {
            QVERIFY(test::writeBytes(name, "not a socket"));
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("guard")));
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(guard.claim(3s), SingleInstance::Claim::Failed);
        QVERIFY(!guard.isListening());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        if (planted == u"lock")
            QCOMPARE(test::readBytes(guard.lockPath()), QByteArray("4242\nother\nhost\n"));
#endif
    }

    // A copy that answers from another user's process is not this user's copy. Only root can be
    // the other user here: the socket file is handed to "nobody", the peer stays root.
    void strangersPeerDoesNotStopTheProgram()
    {
#ifndef Q_OS_UNIX
        QSKIP("user ids and socket files are POSIX matters");
#else
        if (::getuid() != 0) {
            if (qEnvironmentVariable("CI") == u"true")
                QFAIL("needs root to stand for another user");
            QSKIP("needs root to stand for another user");
        }
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        constexpr uint nobody = 65534;
        QLocalServer stranger;
        QVERIFY(stranger.listen(name));
        QCOMPARE(::chown(QFile::encodeName(name).constData(), nobody, nobody), 0);
        connect(&stranger, &QLocalServer::newConnection, &stranger, [&stranger] {
            QLocalSocket *peer = stranger.nextPendingConnection();
            peer->write("shown\n");
            peer->flush();
        });
        Elsewhere other(stranger);
        SingleInstance guard(name, nobody);
        QCOMPARE(guard.claim(3s), SingleInstance::Claim::Failed);
        QVERIFY(!guard.isListening());
#endif
    }

    // The running copy holds the lock until its server has closed; a start that finds the lock held
    // and nobody listening (a copy starting, or ending) waits and never runs beside it.
    void lockHeldForTheWholeRun()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("guard"));
        {
            SingleInstance running(name);
            QCOMPARE(running.claim(), SingleInstance::Claim::First);
            QLockFile probe(running.lockPath());
            QVERIFY(!probe.tryLock(0));
            running.release();
            QVERIFY(!QFile::exists(socketPath(name)));
            QVERIFY(probe.tryLock(0));
        }

        SingleInstance next(name);
        QLockFile holder(next.lockPath());
        QVERIFY(holder.tryLock(0));
        QCOMPARE(next.claim(500ms), SingleInstance::Claim::Other);
        QVERIFY(!next.isListening());
        std::unique_ptr<QThread> letGo(QThread::create([&holder] {
            QThread::msleep(300);
            holder.unlock();
        }));
        letGo->start();
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(next.claim(5s), SingleInstance::Claim::First);
        QVERIFY(waited.elapsed() >= 250);
        letGo->wait();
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
