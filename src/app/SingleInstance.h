#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace marovane {

// Keeps the client to one running copy per user session. The first copy listens on a local
// socket; a later start asks it to show its window and ends. A socket file left by a crashed copy
// is taken over; a copy that is ending (the update path: the old program closes while the updater
// starts the new one) drops such requests, and the new start then waits for it to go.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First, // this process is the one that runs; it now listens
        Other, // another copy runs: it has been asked to show its window (or it is still ending)
        Failed, // neither: the socket could not be served (the caller runs without the guard)
    };

    // `serverName` as QLocalServer takes it: a bare name or a full socket path.
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The name for the current user and desktop session: in the user's private runtime folder
    // when the system has one, otherwise a name carrying the user and the display.
    static QString sessionServerName();

    // Becomes the running copy or hands over to the running one, trying until `deadline` while a
    // running copy is ending.
    Claim claim(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Stops listening: later starts no longer find this copy. Called when the program ends.
    void release();

    bool isListening() const;
    const QString &serverName() const { return name; }

signals:
    // A later start asked for the window.
    void showRequested();

private:
    enum class Ask { Shown, Gone, Ending, NoAnswer };
    Ask askRunning(std::chrono::milliseconds timeout);
    bool listen();
    void answer(QLocalSocket *socket);

    QString name;
    QLocalServer *server = nullptr; // a child, so the guard can move to another thread whole
};

} // namespace marovane
