/*
 * Answers the statistics window's queries by running each read on a low-priority thread of its
 * own, against an archive opened read-only, and posting the result back to the thread that owns
 * `here`. The Reader is shared between this object and every queued task, so a read still running
 * when this object is destroyed keeps its archive alive. Its mutex-guarded receiver is the one
 * link back: the destructor clears it first, after which finished reads post nothing.
 */
#include "ArchiveStatistics.h"

#include "archive/ArchiveCsv.h"
#include "archive/DrawArchive.h"

#include <QMutex>
#include <QSaveFile>
#include <QThread>

namespace marovane {

struct ArchiveStatistics::Reader
{
    // The archive is only built here; the file is opened by the first read.
    explicit Reader(QString path)
        : path(std::move(path))
        , archive(readOnly())
    {
    }

    static ArchiveOptions readOnly()
    {
        ArchiveOptions options;
        options.readOnly = true;
        return options;
    }

    // Opened at the first read, so that a window opened before the first draw still finds the file.
    DrawArchive &open()
    {
        // If opening fails, the archive stays closed and every later read tries again.
        if (!archive.isOpen())
            archive.open(path);
        return archive;
    }

    QString path;
    DrawArchive archive; // on the reading thread only
    QMutex mutex; // guards `receiver`
    QObject *receiver = nullptr; // where answers go; null once the source is gone
};

ArchiveStatistics::ArchiveStatistics(const QString &archivePath)
    : reader(std::make_shared<Reader>(archivePath))
    , thread(new QThread)
    , context(new QObject)
{
    thread->setObjectName(QStringLiteral("statistics"));
    // Tasks posted to `context` run on the reading thread; `deleteLater` removes it once that
    // thread finishes.
    context->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, context, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    reader->receiver = &here;
}

ArchiveStatistics::~ArchiveStatistics()
{
    {
        // Clearing under the lock waits for a task that is between its check and its post, so no
        // answer is posted once this returns.
        const QMutexLocker lock(&reader->mutex);
        reader->receiver = nullptr;
    }
    // Queued behind any reads still waiting, so the archive is closed on the thread that uses it,
    // after them.
    QMetaObject::invokeMethod(
        context, [reader = reader] { reader->archive.close(); }, Qt::QueuedConnection);
    thread->quit();
    if (thread->wait(closeDeadlineMs))
        delete thread;
    // Otherwise a read still waiting for the disk is left to finish; its answer goes nowhere.
}

// Two hops: `read` runs on the reading thread, then `answer` is queued to `here`. The lock is held
// across the check and the post, which keeps the destructor from clearing the receiver in between.
template<typename Result>
void ArchiveStatistics::ask(std::function<Result(Reader &)> read, std::function<void(Result)> answer)
{
    QMetaObject::invokeMethod(
        context,
        [reader = reader, read = std::move(read), answer = std::move(answer)]() mutable {
            Result result = read(*reader);
            const QMutexLocker lock(&reader->mutex);
            if (!reader->receiver)
                return;
            QMetaObject::invokeMethod(
                reader->receiver,
                [answer = std::move(answer), result = std::move(result)]() mutable {
                    answer(std::move(result));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ArchiveStatistics::recordedPlans(std::function<void(QList<RecordedPlan>)> done)
{
    ask<QList<RecordedPlan>>([](Reader &r) { return r.open().recordedPlans(); }, std::move(done));
}

void ArchiveStatistics::plan(
    const QString &plan, qint32 periods, qint32 rows, std::function<void(PlanFigures, QList<RecordRow>)> done)
{
    using Answer = std::pair<PlanFigures, QList<RecordRow>>;
    ask<Answer>(
        [plan, periods, rows](Reader &r) {
            DrawArchive &archive = r.open();
            // Both parts are read in one task and given to `done` together.
            return Answer {archive.planFigures(plan, periods), archive.newestRecordRows(plan, periods, rows)};
        },
        [done = std::move(done)](Answer answer) { done(std::move(answer.first), std::move(answer.second)); });
}

std::optional<double> ArchiveStatistics::replayedRate(const QString &plan, qint32 periods) const
{
    // Answered at once on the calling thread, not through the reading thread; without a function
    // set there is no figure.
    return replayedRates ? replayedRates(plan, periods) : std::nullopt;
}

void ArchiveStatistics::setReplayedRates(std::function<std::optional<double>(const QString &, qint32)> rates)
{
    replayedRates = std::move(rates);
}

void ArchiveStatistics::trends(qint32 newest, std::function<void(TrendFigures)> done)
{
    ask<TrendFigures>([newest](Reader &r) { return r.open().trends(newest); }, std::move(done));
}

void ArchiveStatistics::draws(DrawQuery query, std::function<void(QList<ArchivedDraw>, qint64)> done)
{
    using Answer = std::pair<QList<ArchivedDraw>, qint64>;
    ask<Answer>(
        [query](Reader &r) {
            DrawArchive &archive = r.open();
            // The selected draws and their total count come back together.
            return Answer {archive.draws(query), archive.drawCount(query)};
        },
        [done = std::move(done)](Answer answer) { done(std::move(answer.first), answer.second); });
}

void ArchiveStatistics::exportCsv(Table table, const QString &path, std::function<void(bool, QString)> done)
{
    using Answer = std::pair<bool, QString>;
    ask<Answer>(
        [table, path](Reader &r) {
            DrawArchive &archive = r.open();
            // An archive that could not be opened reports its own error text.
            if (!archive.isOpen())
                return Answer {false, archive.errorText()};
            // QSaveFile replaces the file at `path` only on commit, so a failed export leaves an
            // existing file as it was.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                return Answer {false, out.errorString()};
            QString error;
            const bool written = table == Table::draws ? ArchiveCsv::writeDraws(archive, out, error)
                                                       : ArchiveCsv::writeRecord(archive, out, error);
            // The writer's error is preferred; if it gave none, the file's error is used. Success
            // carries an empty text.
            if (!written || !out.commit())
                return Answer {false, error.isEmpty() ? out.errorString() : error};
            return Answer {true, QString()};
        },
        [done = std::move(done)](Answer answer) { done(answer.first, answer.second); });
}

} // namespace marovane
