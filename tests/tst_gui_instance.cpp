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
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// The process that made an X window, as its toolkit wrote it (_NET_WM_PID); 0 when not written.
qint64 windowProcess(xcb_connection_t *connection, xcb_window_t window)
{
    static const xcb_atom_t pidAtom = [connection] {
        const char name[] = "_NET_WM_PID";
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    if (pidAtom == XCB_ATOM_NONE)
        return 0;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
}

// How many shown top-level windows of the display the X server stacks above `window`; with `owner`,
// only the windows of that process.
int shownAbove(WId window, qint64 owner = 0)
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
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && (owner == 0 || windowProcess(connection, children[i]) == owner))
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

#ifdef Q_OS_UNIX
// What a process of user `uid` (group `uid`, no other groups) got when it asked the guard at `path`
// as a later start asks: the answer it read until the call ended, or `connected` false when it could
// not call at all. The process is made here with fork() and ends without running anything else, so
// that no program of the test needs to be readable by that user. While it runs, this thread's events
// run too, so a guard of this thread answers.
struct StrangerAsked
{
    bool started = false;
    bool connected = false;
    QByteArray answer;
};

StrangerAsked askAsUser(uid_t uid, const QString &path)
{
    StrangerAsked asked;
    const QByteArray socketFile = QFile::encodeName(path);
    int channel[2];
    if (socketFile.size() >= qsizetype(sizeof(sockaddr_un::sun_path)) || ::pipe(channel) != 0)
        return asked;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork() and exec() from here on.
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::getuid() != uid)
            ::_exit(3);
        const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketFile.constData(), size_t(socketFile.size()));
        if (peer < 0 || ::connect(peer, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(4);
        if (::write(peer, "show\n", 5) != 5)
            ::_exit(5);
        char answer[64];
        size_t got = 0;
        pollfd waiting {peer, POLLIN, 0};
        while (got<sizeof answer && ::poll(&waiting, 1, 5000)> 0) {
            const ssize_t n = ::read(peer, answer + got, sizeof answer - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        if (got > 0 && ::write(channel[1], answer, got) != ssize_t(got))
            ::_exit(6);
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return asked;
    }
    int status = 0;
    if (!QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    char buffer[64];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        asked.answer.append(buffer, n);
    ::close(channel[0]);
    asked.started = WIFEXITED(status) && WEXITSTATUS(status) != 3;
    asked.connected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return asked;
}
#endif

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

        // A window of another program that comes up meanwhile is no sign of the running copy's.
        QWidget intruder;
        intruder.setWindowTitle(QStringLiteral("yet another program"));
        intruder.setGeometry(10, 10, 60, 60);
        intruder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&intruder));
        QTRY_VERIFY_WITH_TIMEOUT(shownAbove(other.winId()) > 0, 5000);
        QCOMPARE(shownAbove(other.winId(), first.process.processId()), 0);

        ProgramRun second(secondDir.path());
        QVERIFY(second.ended(30000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        // The running copy's own window, not any window that comes up meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(shownAbove(other.winId(), first.process.processId()) > 0, 10000);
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
        if (::getuid() != 0)
            MAROVANE_HOST_MISSING("needs root to stand for another user");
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

    // A process of another user asks the running copy: the copy drops the call unanswered and goes on
    // answering its own user. The socket file's permissions are opened to everyone here, as a system
    // that does not keep to them would leave them, so that the copy's check of who is calling is all
    // that stands between them. Only root can start a process of another user.
    void strangerAskingIsRefused()
    {
#ifndef Q_OS_LINUX
        QSKIP("peer credentials of local sockets are read this way on Linux");
#else
        if (::getuid() != 0)
            MAROVANE_HOST_MISSING("needs root to start a process of another user");
        constexpr uid_t stranger = 4321;
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        const QString name = dir.filePath(QStringLiteral("guard"));
        SingleInstance running(name);
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);
        QSignalSpy asked(&running, &SingleInstance::showRequested);

        const StrangerAsked call = askAsUser(stranger, name);
        QVERIFY2(call.started, "the process could not become the other user");
        QVERIFY2(call.connected, "the other user's process could not reach the socket");
        QCOMPARE(call.answer, QByteArray()); // the call ended without an answer
        // The copy goes on: it answers this user, and only this user's call asked for the window.
        {
            Elsewhere other(running);
            QVERIFY(answersShow(name));
            QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 5000);
        }
        QVERIFY(running.isListening());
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
