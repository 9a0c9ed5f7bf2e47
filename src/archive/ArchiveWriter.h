#pragma once

#include "archive/DrawArchive.h"

#include <QList>
#include <QString>

#include <memory>

class QThread;
class QObject;

namespace marovane {

// The client's side of the archive: the file lives on a thread of its own, so that the window never
// waits for the disk. Every call returns at once and is carried out there, in the order called; a
// write the file refuses (a full disk) is logged and the client goes on.
class ArchiveWriter
{
public:
    // Opens (or creates) the archive at `path` on the archive's thread; `judge` decides forecasts
    // there, and only there.
    ArchiveWriter(const QString &path, DrawArchive::Judge judge, ArchiveOptions options = {});
    // Lets the calls made so far finish, for at most closeDeadlineMs.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    // Archives draws (`archivedAt` in Unix seconds) and decides the forecasts they settle. With
    // `startUp` the draws are the service's history at start-up: after them, what the client did not
    // see decided is decided for good (DrawArchive::Pass::final).
    void addDraws(QList<ArchivedDraw> draws, qint64 archivedAt, bool startUp);
    // Records forecasts the window showed.
    void recordForecasts(QList<ShownForecast> forecasts);

    // Waits until every call made so far has been carried out; false when `timeoutMs` passed first.
    bool waitForIdle(int timeoutMs);

    // What the archive's thread has seen so far: whether the archive is open and what became of the
    // last draws added. Read after waitForIdle.
    struct Status
    {
        bool open = false;
        QString movedAsideTo;
        AddResult lastAdded;
        int decided = 0; // forecasts decided so far
        int writeFailures = 0; // writes the file refused
    };
    Status status() const;

    static constexpr int closeDeadlineMs = 5000;

private:
    struct State;
    void post(std::function<void(State &)> task);

    std::shared_ptr<State> state;
    QThread *thread = nullptr;
    QObject *context = nullptr;
};

} // namespace marovane
