#pragma once

#include "archive/ArchiveRecords.h"
#include "archive/TrendFigures.h"
#include "common/TextTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace marovane {

struct ArchiveOptions
{
    // Most draws kept; the oldest go past it.
    qint64 mostDraws = 200000;
    // Open without changing anything (a reader beside the client, an export): the file must exist
    // and be an archive; nothing is created, repaired or moved.
    bool readOnly = false;
    // A file that is not SQLite, another program's database, locked or damaged is moved aside and a
    // new archive started; without it such a file is left alone and the archive stays closed.
    bool moveAsideUnusable = true;
    // The most pages the file may take (0: no limit); past it a write is refused as on a full disk.
    qint64 mostPages = 0;
    // How long a statement waits for another connection's lock before the file counts as locked.
    int busyTimeoutMs = 2000;
};

// The client's draw archive and live record: an SQLite file (WAL) holding every draw the client
// has seen, one row per issue, the gaps between them, and the forecasts the window showed for issues
// not yet drawn with their outcomes. Every change is one transaction, so that a kill at any moment
// leaves the file as it was before or after it.
//
// One object is one connection, used on one thread; another thread opens its own (readOnly) on the
// same file. Nothing is held in memory but the connection: every figure is read on demand.
class DrawArchive
{
public:
    explicit DrawArchive(ArchiveOptions options = {});
    ~DrawArchive();
    DrawArchive(const DrawArchive &) = delete;
    DrawArchive &operator=(const DrawArchive &) = delete;

    // The file's name in the client's working folder, beside the settings file.
    static QString fileName() { return QStringLiteral("draws.sqlite"); }
    // Kept in the file, so that another program's database is never taken for an archive.
    static constexpr qint32 applicationId = 0x4d52564e; // "MRVN"
    static constexpr qint32 schemaVersion = 1;

    // Opens (or creates) the archive at `path`; ":memory:" keeps one in memory. False with
    // errorText() when there is no archive to use: a file that is not the user's own (or a link),
    // one written by a newer client, or one that could not be moved aside or made.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return ready; }
    QString errorText() const { return error; }
    // Where the last open moved an unusable file; empty when it moved none.
    QString movedAsideTo() const { return movedTo; }

    // Archives draws in any order, each once: see AddResult. One transaction; `archivedAt` (Unix
    // seconds) is kept with each new row.
    AddResult addDraws(const QList<ArchivedDraw> &draws, qint64 archivedAt);
    // The service's recent-draws table (record id, issue, draw time, numbers, seed; newest first), the
    // draw times without a zone (no UTC time is kept for them).
    AddResult importTable(const TextTable &table, qint64 archivedAt);

    // Records forecasts as shown; one already recorded (same plan, period count, issues and text) is
    // not recorded again. The number recorded.
    int recordForecasts(const QList<ShownForecast> &forecasts);

    // Whether `forecast` of the plan named `plan` hits the draw with these ten numbers; none when the
    // plan cannot be judged.
    using Judge = std::function<std::optional<bool>(
        const QString &plan, const QStringList &numbers, const QString &forecast)>;
    // While the client runs an issue not archived yet may still come; once the start-up history is in
    // (final), an issue missing below the newest archived one never will.
    enum class Pass { live, final };
    // Decides the open forecasts from the archived draws: a hit at the first covered issue that hits,
    // a miss once every covered issue is archived without a hit, undecided (final pass only) when a
    // covered issue is missing below the newest archived draw or the plan cannot be judged. The number
    // decided; -1 when the file refused the write.
    int resolveForecasts(const Judge &judge, Pass pass);

    // Reads, on demand.
    qint64 drawCount(const DrawQuery &filter = {});
    std::optional<qint64> newestIssue();
    std::optional<qint64> oldestIssue();
    // A page of the archive's table, newest first.
    QList<ArchivedDraw> draws(const DrawQuery &query);
    QList<IssueGap> gaps();
    // Every draw, oldest first, until `each` returns false. False when the file could not be read.
    bool forEachDraw(const std::function<bool(const ArchivedDraw &)> &each);
    // The trend figures over the `newest` newest draws (0: all).
    TrendFigures trends(qint32 newest);

    // The live record: plans with forecasts, the rows of a plan (empty name: every plan; period count
    // 0: every count) in the order shown, and a plan's figures.
    QList<RecordedPlan> recordedPlans();
    QList<RecordRow> recordRows(const QString &plan = {}, qint32 periods = 0);
    // The newest `limit` rows of a plan (period count 0: every count), newest first.
    QList<RecordRow> newestRecordRows(const QString &plan, qint32 periods, qint32 limit);
    bool forEachRecordRow(const std::function<bool(const RecordRow &)> &each);
    PlanFigures planFigures(const QString &plan, qint32 periods = 0);
    // The figures of decided outcomes (hits and misses), oldest first.
    static PlanFigures figuresOf(const QString &plan, qint32 periods, const QList<RecordRow> &rows);

    // The most pages the file may take from now on (0: no limit): past it a write is refused as on a
    // full disk.
    bool setPageLimit(qint64 pages);

    // Texts the service sends that the archive keeps are cut at this length.
    static constexpr qsizetype mostTextLength = 64;
    // Forecast texts and plan names longer than this are not recorded.
    static constexpr qsizetype mostForecastLength = 256;

private:
    enum class Check { usable, created, unusable, refused };
    bool openConnection(const QString &path);
    Check checkFile(QString &reason);
    bool createSchema();
    void dropConnection();
    bool fail(const QString &what, const QString &detail = {});
    bool exec(const QString &sql);
    bool addOne(const ArchivedDraw &draw, qint64 archivedAt, AddResult &result);
    bool updateGaps(qint64 issue, qint64 foundAt);
    bool trim();
    std::optional<qint64> scalar(const QString &sql, const QVariantList &values = {});

    ArchiveOptions options;
    QString connectionName;
    QSqlDatabase db;
    bool ready = false;
    qint64 count = 0; // draws in the file, kept while writing
    QString error;
    QString movedTo;
};

} // namespace marovane
