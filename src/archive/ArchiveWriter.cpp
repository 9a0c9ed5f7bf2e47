/*
 * Runs a DrawArchive on a thread of its own at low priority. Each public call wraps its work in a
 * task and queues it to a QObject that lives on that thread, so the tasks run one at a time in the
 * order they were posted. The archive and the judge sit in a shared State, and every queued task
 * holds that State alive. The only fields read from other threads are those in `status`, and they
 * are read under the State's mutex. The constructor queues the open before any later call can
 * queue work.
 */
#include "ArchiveWriter.h"

#include "ArchiveLog.h"

#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>

namespace marovane {

struct ArchiveWriter::State
{
    State(ArchiveOptions options, DrawArchive::Judge judge)
        : archive(options)
        , judge(std::move(judge))
    {
    }

    DrawArchive archive; // used on the archive's thread only
    DrawArchive::Judge judge;
    mutable QMutex mutex; // guards `status`
    Status status;

    // Applies `change` under the mutex, so a status() read from another thread sees all of a
    // task's changes or none of them.
    void update(const std::function<void(Status &)> &change)
    {
        const QMutexLocker lock(&mutex);
        change(status);
    }
};

ArchiveWriter::ArchiveWriter(const QString &path, DrawArchive::Judge judge, ArchiveOptions options)
    : state(std::make_shared<State>(options, std::move(judge)))
    , thread(new QThread)
    , context(new QObject)
{
    thread->setObjectName(QStringLiteral("archive"));
    // Events for `context` are handled on the archive's thread, so every task posted to it runs
    // there. The finished signal then deletes it on that same thread.
    context->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, context, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    // This task is queued first, so the archive is already open, or known to have failed, by the
    // time any later call's task runs.
    post([path](State &s) {
        const bool open = s.archive.open(path);
        s.update([&](Status &status) {
            status.open = open;
            status.movedAsideTo = s.archive.movedAsideTo();
        });
        if (!open)
            qCWarning(lcArchive).noquote() << "archive: the client goes on without its archive";
    });
}

ArchiveWriter::~ArchiveWriter()
{
    post([](State &s) { s.archive.close(); });
    thread->quit();
    // close() was queued before quit(), so it runs before the event loop stops. The wait limits
    // how long the destructor blocks the caller.
    if (thread->wait(closeDeadlineMs)) {
        delete thread;
        return;
    }
    // The file survives any stop: a write still waiting for the disk is left to the end of the process.
    qCWarning(lcArchive) << "archive: still writing after" << closeDeadlineMs << "ms; left to finish";
    (void)thread;
}

void ArchiveWriter::post(std::function<void(State &)> task)
{
    // The lambda holds its own copy of the shared_ptr, so State outlives the writer for as long as
    // a queued task still needs it.
    QMetaObject::invokeMethod(
        context, [state = state, task = std::move(task)] { task(*state); }, Qt::QueuedConnection);
}

void ArchiveWriter::addDraws(QList<ArchivedDraw> draws, qint64 archivedAt, bool startUp)
{
    post([draws = std::move(draws), archivedAt, startUp](State &s) {
        if (!s.archive.isOpen())
            return;
        const AddResult added = s.archive.addDraws(draws, archivedAt);
        // Logs only when something changed or the write was rolled back. A batch of draws that
        // were all known already stays quiet.
        if (added.added > 0 || added.conflicts > 0 || !added.written)
            qCInfo(lcArchive) << "archive: added" << added.added << "known" << added.known << "conflicts"
                              << added.conflicts << "refused" << added.refused;
        const int decided = s.archive.resolveForecasts(
            s.judge, startUp ? DrawArchive::Pass::final : DrawArchive::Pass::live);
        s.update([&](Status &status) {
            status.lastAdded = added;
            // A negative count from resolveForecasts means the resolve failed. It adds nothing to
            // `decided` and counts as one write failure.
            status.decided += qMax(decided, 0);
            status.writeFailures += (added.written ? 0 : 1) + (decided < 0 ? 1 : 0);
        });
    });
}

void ArchiveWriter::recordForecasts(QList<ShownForecast> forecasts)
{
    post([forecasts = std::move(forecasts)](State &s) {
        if (!s.archive.isOpen())
            return;
        const int recorded = s.archive.recordForecasts(forecasts);
        if (recorded < 0) {
            qCWarning(lcArchive) << "archive: the forecasts shown were not recorded";
            s.update([](Status &status) { ++status.writeFailures; });
        }
    });
}

bool ArchiveWriter::waitForIdle(int timeoutMs)
{
    auto done = std::make_shared<QSemaphore>();
    // Tasks run in order, so the release can only happen after every task posted before it has
    // finished.
    post([done](State &) { done->release(); });
    return done->tryAcquire(1, timeoutMs);
}

ArchiveWriter::Status ArchiveWriter::status() const
{
    const QMutexLocker lock(&state->mutex);
    return state->status;
}

} // namespace marovane
