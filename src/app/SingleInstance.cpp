#include "SingleInstance.h"

#include "AppLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace marovane {

namespace {

const QByteArray showRequest = QByteArrayLiteral("show\n");
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");
// A request is one short line; a peer that sends more, or nothing, is dropped.
constexpr qint64 longestRequest = 64;
constexpr int peerTimeoutMs = 5000;

QString sanitised(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    text.replace(unsafe, QStringLiteral("_"));
    return text.left(40);
}

// Beside the socket, so that two starts at the same moment check and listen one after the other.
QString lockPathFor(const QString &serverName)
{
    if (serverName.contains(u'/') || serverName.contains(u'\\'))
        return serverName + QStringLiteral(".lock");
    return QDir(QDir::tempPath()).filePath(serverName + QStringLiteral(".lock"));
}

uint currentUser()
{
#ifdef Q_OS_UNIX
    return ::getuid();
#else
    return 0;
#endif
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : SingleInstance(std::move(serverName), currentUser(), parent)
{
}

SingleInstance::SingleInstance(QString serverName, uint user, QObject *parent)
    : QObject(parent)
    , name(std::move(serverName))
    , user(user)
{
}

QString SingleInstance::socketPath() const
{
    if (name.contains(u'/') || name.contains(u'\\'))
        return name;
    return QDir(QDir::tempPath()).filePath(name);
}

QString SingleInstance::lockPath() const
{
    return lockPathFor(name);
}

QString SingleInstance::strangeFiles() const
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    const QByteArray socketFile = QFile::encodeName(socketPath());
    if (::lstat(socketFile.constData(), &info) == 0) {
        if (info.st_uid != user)
            return QStringLiteral("the socket file belongs to another user");
        if (!S_ISSOCK(info.st_mode))
            return QStringLiteral("something other than a socket lies at the socket's place");
    }
    const QByteArray lockFile = QFile::encodeName(lockPath());
    if (::lstat(lockFile.constData(), &info) == 0 && (info.st_uid != user || !S_ISREG(info.st_mode)))
        return QStringLiteral("the lock file belongs to another user or is no plain file");
#endif
    return {};
}

bool SingleInstance::isOwnPeer(qintptr descriptor) const
{
#if defined(Q_OS_LINUX)
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == user;
#elif defined(Q_OS_UNIX)
    uid_t peerUser = 0;
    gid_t peerGroup = 0;
    return ::getpeereid(int(descriptor), &peerUser, &peerGroup) == 0 && peerUser == user;
#else
    Q_UNUSED(descriptor);
    return true; // a named pipe of the session
#endif
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::sessionServerName()
{
#ifdef Q_OS_UNIX
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    const QString session = QStringLiteral("marovane-") + sanitised(display);
    // The runtime folder belongs to the user alone, so nobody else can put a socket in its place.
    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.filePath().isEmpty() && runtime.isDir() && runtime.ownerId() == ::getuid())
        return QDir(runtime.absoluteFilePath()).filePath(session);
    return session + u'-' + QString::number(::getuid());
#else
    return QStringLiteral("marovane-") + sanitised(qEnvironmentVariable("USERNAME")) + u'-'
        + sanitised(qEnvironmentVariable("SESSIONNAME"));
#endif
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds deadline)
{
    if (server)
        return Claim::First;
    const QDeadlineTimer until(deadline);
    // Another user's file in a shared folder must not stop this user's program, nor be taken over.
    const QString strange = strangeFiles();
    if (!strange.isEmpty()) {
        qCWarning(lcStartup) << "running without the single-instance guard:" << strange << socketPath();
        return Claim::Failed;
    }
    auto held = std::make_unique<QLockFile>(lockPath());
    held->setStaleLockTime(0); // held for the whole run: only a lock of a process that is gone is stale
    bool locked = false;
    for (;;) {
        // A running copy holds the lock; so does one that is still starting or ending.
        locked = locked || held->tryLock(0);
        switch (askRunning(
            std::chrono::milliseconds(qMin<qint64>(2000, qMax<qint64>(100, until.remainingTime()))))) {
        case Ask::Shown:
            return Claim::Other;
        case Ask::NoAnswer:
            // A running copy that takes the call but does not answer still runs: two copies must
            // never poll side by side.
            return Claim::Other;
        case Ask::Stranger:
            qCWarning(lcStartup) << "running without the single-instance guard: another user's copy answers";
            return Claim::Failed;
        case Ask::Gone:
            // Nobody listens, or only a socket file a crashed copy left behind. Without the lock a
            // copy is between taking it and listening, or between closing and letting it go.
            if (!locked)
                break;
            QLocalServer::removeServer(name);
            if (!listen())
                return Claim::Failed;
            lock = std::move(held);
            return Claim::First;
        case Ask::Ending:
            break;
        }
        if (until.hasExpired()) {
            qCInfo(lcStartup) << "the running copy did not end in time";
            return Claim::Other;
        }
        QThread::msleep(50);
    }
}

SingleInstance::Ask SingleInstance::askRunning(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer until(timeout);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(until.remainingTime())))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Ask::NoAnswer : Ask::Gone;
    if (!isOwnPeer(socket.socketDescriptor()))
        return Ask::Stranger;
    socket.write(showRequest);
    socket.waitForBytesWritten(int(until.remainingTime()));
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < longestRequest) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(until.remainingTime())))
            break;
        reply += socket.read(longestRequest);
    }
    if (reply == shownAnswer)
        return Ask::Shown;
    if (socket.state() != QLocalSocket::ConnectedState || !reply.isEmpty())
        return Ask::Ending;
    return until.hasExpired() ? Ask::NoAnswer : Ask::Ending;
}

bool SingleInstance::listen()
{
    auto *listening = new QLocalServer(this);
    listening->setSocketOptions(QLocalServer::UserAccessOption);
    if (!listening->listen(name)) {
        qCInfo(lcStartup) << "cannot listen for later starts:" << listening->errorString();
        delete listening;
        return false;
    }
    connect(listening, &QLocalServer::newConnection, this, [this] {
        while (server && server->hasPendingConnections())
            answer(server->nextPendingConnection());
    });
    server = listening;
    return true;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!isOwnPeer(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
    timeout->start(peerTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > longestRequest || !socket->canReadLine()) {
            if (socket->bytesAvailable() > longestRequest)
                socket->abort();
            return;
        }
        const QByteArray request = socket->readLine(longestRequest + 1);
        if (request != showRequest) {
            socket->abort();
            return;
        }
        socket->write(shownAnswer);
        socket->flush();
        socket->disconnectFromServer();
        emit showRequested();
    });
}

void SingleInstance::release()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
    // Only now may the next copy take over: it never runs while this one still listens.
    lock.reset();
}

bool SingleInstance::isListening() const
{
    return server && server->isListening();
}

} // namespace marovane
