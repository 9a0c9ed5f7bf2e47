/*
 * Keeps published draws in an SQLite file through Qt SQL, under a connection name unique to each
 * instance. `open()` must succeed before other calls use `db`. It checks the schema version,
 * creates the table and prepares the data_version query that `changeMark()` reuses. `newest()` and
 * `latest()` read by descending issue. `append()` reads the newest draw and inserts whatever its
 * callback returns, inside one immediate transaction. Every failure goes through `fail()`, which
 * sets `error`, logs it and returns false.
 */
#include "DrawStore.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace marovane {

namespace {
// Messages below fatal, including the warnings of `fail()`, stay off unless logging rules enable
// this category.
Q_LOGGING_CATEGORY(lcStore, "marovane.server.store", QtFatalMsg)

constexpr int schemaVersion = 1;

// The order matches the indexes 0..5 in `drawFrom()` and the bind order in `append()`.
constexpr char columns[] = "record_id, issue, scheduled_at, draw_time, numbers, seed";

StoredDraw drawFrom(const QSqlQuery &query)
{
    StoredDraw draw;
    draw.recordId = query.value(0).toLongLong();
    draw.issue = query.value(1).toLongLong();
    draw.scheduledAt = query.value(2).toLongLong();
    draw.drawTime = query.value(3).toString();
    draw.numbers = query.value(4).toString();
    // SQLite hands the integer back as 64 bits; the seed was stored from a `qint32`.
    draw.seed = qint32(query.value(5).toLongLong());
    return draw;
}

} // namespace

DrawStore::DrawStore()
{
    // The atomic counter gives each instance its own connection name, so stores never share or
    // remove one another's Qt connection.
    static std::atomic<int> counter {0};
    connectionName = QStringLiteral("marovane-draws-%1").arg(counter.fetch_add(1));
}

DrawStore::~DrawStore()
{
    // The prepared query and this handle are dropped before `removeDatabase()`, so no user of the
    // connection is left when it goes.
    versionReady = false;
    versionQuery = QSqlQuery();
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

bool DrawStore::fail(const QString &what, const QString &detail)
{
    error = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    qCWarning(lcStore) << error;
    return false;
}

bool DrawStore::open(const QString &fileName)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("the Qt SQLite driver is not installed"), {});
    // On a reopen, the version query prepared for the old file is dropped, and the connection is
    // added only the first time.
    versionReady = false;
    versionQuery = QSqlQuery();
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(fileName);
    // Another service on the same file holds the write lock only for a moment.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(QStringLiteral("cannot open the draw database %1").arg(fileName), db.lastError().text());

    QSqlQuery query(db);
    // A new SQLite file reads 0 here; a file that is not a database fails.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("%1 is not a draw database").arg(fileName), query.lastError().text());
    const int version = query.value(0).toInt();
    // Versions 0 and 1 pass; a higher one is refused before anything is created or written.
    if (version > schemaVersion)
        return fail(
            QStringLiteral("%1 was written by a newer service (version %2)").arg(fileName).arg(version), {});
    // `issue` and `scheduled_at` are UNIQUE, so inserting an existing draw fails and rolls back
    // the whole `append()`.
    const bool created = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS draws ("
                                                   "record_id INTEGER PRIMARY KEY,"
                                                   "issue INTEGER NOT NULL UNIQUE,"
                                                   "scheduled_at INTEGER NOT NULL UNIQUE,"
                                                   "draw_time TEXT NOT NULL,"
                                                   "numbers TEXT NOT NULL,"
                                                   "seed INTEGER NOT NULL)"))
        && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    if (!created)
        return fail(
            QStringLiteral("cannot prepare the draw database %1").arg(fileName), query.lastError().text());
    versionQuery = QSqlQuery(db);
    versionQuery.setForwardOnly(true);
    // When the prepare fails, `changeMark()` returns nullopt from then on.
    versionReady = versionQuery.prepare(QStringLiteral("PRAGMA data_version"));
    error.clear();
    return true;
}

std::optional<DrawStore::ChangeMark> DrawStore::changeMark()
{
    if (!versionReady)
        return std::nullopt;
    // The file's data version moves with every commit of another connection; the store's own
    // writes are counted here.
    std::optional<ChangeMark> mark;
    // The mark pairs this store's write count with the file's data version. An own `append()`
    // moves the first, and another connection's commit moves the second.
    if (versionQuery.exec() && versionQuery.next())
        mark = ChangeMark {ownWrites, versionQuery.value(0).toLongLong()};
    // A statement left open would hold the file's read lock against other writers.
    versionQuery.finish();
    return mark;
}

std::optional<QList<StoredDraw>> DrawStore::newest(int count)
{
    // A count of zero or less gives an empty list without touching the database.
    if (count <= 0)
        return QList<StoredDraw>();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(
            QStringLiteral("SELECT %1 FROM draws ORDER BY issue DESC LIMIT ?").arg(QLatin1String(columns)))) {
        fail(QStringLiteral("cannot read the draws"), query.lastError().text());
        return std::nullopt;
    }
    query.addBindValue(count);
    if (!query.exec()) {
        fail(QStringLiteral("cannot read the draws"), query.lastError().text());
        return std::nullopt;
    }
    QList<StoredDraw> draws;
    while (query.next())
        draws.append(drawFrom(query));
    return draws;
}

std::optional<StoredDraw> DrawStore::latest()
{
    const std::optional<QList<StoredDraw>> draws = newest(1);
    // Both a read error and an empty table give nullopt; only the read error sets `error`.
    if (!draws || draws->isEmpty())
        return std::nullopt;
    return draws->first();
}

qint64 DrawStore::count()
{
    QSqlQuery query(db);
    // -1 signals failure, since a real count is never negative.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM draws")) || !query.next()) {
        fail(QStringLiteral("cannot count the draws"), query.lastError().text());
        return -1;
    }
    return query.value(0).toLongLong();
}

bool DrawStore::append(const DrawMaker &make)
{
    // Even a failed write may have changed the file (a commit that reports an error).
    ++ownWrites;
    QSqlQuery query(db);
    // IMMEDIATE takes the write lock before the newest draw is read.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("cannot store new draws"), query.lastError().text());

    // The ROLLBACK result is ignored; the caller gets false with the detail that caused it.
    const auto rollBack = [this](const QString &detail) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return fail(QStringLiteral("cannot store new draws"), detail);
    };

    const std::optional<QList<StoredDraw>> current = newest(1);
    // `newest()` has already set `error` through `fail()`, so the message nests, for example
    // "cannot store new draws: cannot read the draws: …".
    if (!current)
        return rollBack(error);
    // The callback runs while the write lock is held, so no other writer can store a draw between
    // this read and the inserts. It gets nullopt for an empty table.
    const QList<StoredDraw> draws = make(current->isEmpty() ? std::nullopt : std::optional(current->first()));

    if (!query.prepare(
            QStringLiteral("INSERT INTO draws (%1) VALUES (?, ?, ?, ?, ?, ?)").arg(QLatin1String(columns))))
        return rollBack(query.lastError().text());
    // An empty list still commits and returns true.
    for (const StoredDraw &draw : draws) {
        query.addBindValue(draw.recordId);
        query.addBindValue(draw.issue);
        query.addBindValue(draw.scheduledAt);
        query.addBindValue(draw.drawTime);
        query.addBindValue(draw.numbers);
        query.addBindValue(draw.seed);
        if (!query.exec())
            return rollBack(query.lastError().text());
    }
    QSqlQuery commit(db);
    // A failed COMMIT still tries ROLLBACK, so the transaction is not left open.
    if (!commit.exec(QStringLiteral("COMMIT")))
        return rollBack(commit.lastError().text());
    error.clear();
    return true;
}

} // namespace marovane
