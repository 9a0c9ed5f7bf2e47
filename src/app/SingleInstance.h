#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace marovane {

// Keeps the client to one running copy per user session. The first copy listens on a local
// socket; a later start asks it to show its window and ends. A socket file left by a crashed copy
// is taken over; a copy that is ending (the update path: the old program closes while the updater
// starts the new one) drops such requests, and the new start then waits for it to go. The running
// copy holds a lock file beside the socket from its claim until its server has closed.
//
// Only the user's own copy counts: a socket file or lock file of another user, or anything but a
// socket at the socket's place, or a peer of another user, makes the claim fail (the program then
// runs without the guard), so that nobody else can make every start end.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First, // this process is the one that runs; it now listens
        Other, // another copy runs: it has been asked to show its window (or it is still ending)
        Failed, // neither: the socket could not be served (the caller runs without the guard)
    };

    // `serverName` as QLocalServer takes it: a bare name or a full socket path. `user`: the user id
    // whose files and peers are trusted; this process's user when not given.
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    SingleInstance(QString serverName, uint user, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The name for the current user and desktop session: in the user's private runtime folder
    // when the system has one, otherwise a name carrying the user and the display.
    static QString sessionServerName();

    // Becomes the running copy or hands over to the running one, trying until `deadline` while a
    // running copy is ending.
    Claim claim(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Stops listening, then gives up the lock: later starts no longer find this copy. Called when the
    // program ends.
    void release();

    bool isListening() const;
    const QString &serverName() const { return name; }
    // Where the socket file and the lock file lie.
    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked for the window.
    void showRequested();

private:
    enum class Ask { Shown, Gone, Ending, NoAnswer, Stranger };
    Ask askRunning(std::chrono::milliseconds timeout);
    bool listen();
    void answer(QLocalSocket *socket);
    // Empty when the files at the socket's and the lock's places may be this user's guard; else why not.
    QString strangeFiles() const;
    bool isOwnPeer(qintptr descriptor) const;

    QString name;
    uint user;
    QLocalServer *server = nullptr; // a child, so the guard can move to another thread whole
    std::unique_ptr<QLockFile> lock; // held while this copy runs
};

} // namespace marovane
