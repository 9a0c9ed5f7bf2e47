/*
 * Keeps draws, gaps between issues, number conflicts and shown forecasts in an SQLite file,
 * through a Qt connection with a name unique to each instance. open() checks where the file is and
 * what it is, moves an unusable file aside once and retries. It then turns on WAL and, for an
 * empty file, creates the schema in one transaction. Each batch write takes a BEGIN IMMEDIATE
 * transaction and rolls back as a whole on failure. fail() keeps the last error, which callers
 * test after scalar() to tell a failed read from an empty one. Readers return empty results until
 * the archive is ready. FigureCounter folds forecast rows, in the order they were shown, into
 * per-plan hit rates.
 */
#include "DrawArchive.h"

#include "ArchiveFile.h"
#include "ArchiveLog.h"
#include "common/TextUtil.h"
#include "draws/DrawRecord.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace marovane {

namespace {

// SQLite's primary result codes that say what became of the file.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

// Qt reports the driver's code as text. SQLite extended codes carry the primary code in their low
// byte, so 261 gives 261 & 0xff = 5, which is busy. Text that is not a number gives -1, which
// matches no case.
int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

// Why a file that cannot be read as the archive is moved aside, as the word in the moved name.
QString unusableReason(const QSqlError &error)
{
    // An empty reason means the error does not show that the file itself is bad. checkFile then
    // leaves the file in place instead of moving it aside.
    switch (primaryCode(error)) {
    case sqliteBusy:
    case sqliteLocked:
        return QStringLiteral("locked");
    case sqliteNotADatabase:
        return QStringLiteral("not-sqlite");
    case sqliteCorrupt:
        return QStringLiteral("damaged");
    default:
        return {};
    }
}

// A text as bound to a column that takes no NULL: Qt binds a null text as NULL.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// A text from the service as kept: at most mostTextLength characters, never half a surrogate pair.
QString kept(const QString &text)
{
    // left() counts UTF-16 units, so the cut can end on a high surrogate whose low half was
    // dropped. Chopping that unit keeps the text valid, at the cost of one character less.
    QString cut = text.left(DrawArchive::mostTextLength);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return notNull(cut);
}

// The order matters: drawFrom reads these columns by index 1 to 6, and addOne binds its values in
// the same order, followed by archived_at.
const QString drawColumns = QStringLiteral("issue, issue_text, record_id, draw_time, draw_utc, places, seed");

ArchivedDraw drawFrom(const QSqlQuery &query)
{
    ArchivedDraw draw;
    draw.issue = query.value(1).toString();
    draw.recordId = query.value(2).toString();
    draw.drawTime = query.value(3).toString();
    // draw_utc is nullable, and a NULL leaves the optional empty.
    if (!query.value(4).isNull())
        draw.drawUtc = query.value(4).toLongLong();
    draw.numbers = ArchivedDraw::unpackNumbers(query.value(5).toByteArray());
    draw.seed = qint32(query.value(6).toLongLong());
    return draw;
}

const QString recordColumns = QStringLiteral(
    "id, plan, periods, forecast, first_issue, last_issue, shown_at, outcome, outcome_issue");

RecordRow recordFrom(const QSqlQuery &query)
{
    RecordRow row;
    row.id = query.value(0).toLongLong();
    row.shown.plan = query.value(1).toString();
    row.shown.periods = qint32(query.value(2).toLongLong());
    row.shown.forecast = query.value(3).toString();
    row.shown.firstIssue = query.value(4).toLongLong();
    row.shown.lastIssue = query.value(5).toLongLong();
    row.shown.shownAt = query.value(6).toLongLong();
    const qint64 outcome = query.value(7).toLongLong();
    // A stored outcome outside 0..3 reads as undecided rather than being cast to a value the enum
    // does not name.
    row.outcome = outcome >= 0 && outcome <= 3 ? ForecastOutcome(outcome) : ForecastOutcome::undecided;
    if (!query.value(8).isNull())
        row.outcomeIssue = query.value(8).toLongLong();
    return row;
}

// The filter of a page or count of draws as SQL, with its values in order.
QString drawFilter(const DrawQuery &query, QVariantList &values, bool withBefore)
{
    QStringList terms;
    // Counts pass withBefore as false, so a count covers every page of the same filter rather than
    // only what lies before a cursor.
    if (withBefore && query.beforeIssue) {
        terms.append(QStringLiteral("issue < ?"));
        values.append(*query.beforeIssue);
    }
    if (!query.issueContains.isEmpty()) {
        terms.append(QStringLiteral("instr(issue_text, ?) > 0"));
        values.append(query.issueContains);
    }
    if (!query.date.isEmpty()) {
        // Matches draw_time by prefix. The prefix's length is appended before the prefix itself,
        // in the order of the two placeholders.
        terms.append(QStringLiteral("substr(draw_time, 1, ?) = ?"));
        values.append(query.date.size());
        values.append(query.date);
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

bool bindAll(QSqlQuery &query, const QVariantList &values)
{
    // Binds by position in list order, so the statement must be prepared with exactly as many
    // placeholders as there are values.
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// Gives a percentage rounded to two places, or none when nothing was decided. For example, 3 hits
// out of 8 gives 37.5.
std::optional<double> rateOf(qint32 hits, qint32 decided)
{
    if (decided == 0)
        return std::nullopt;
    return roundTo(100.0 * hits / decided, 2);
}

} // namespace

ArchivedDraw ArchivedDraw::of(const DrawRecord &draw, qint64 drawUtc)
{
    ArchivedDraw archived;
    archived.issue = draw.issue;
    archived.recordId = draw.recordId;
    archived.drawTime = draw.drawTime;
    // A drawUtc of 0 means unknown, and the field is left empty so that NULL is stored.
    if (drawUtc != 0)
        archived.drawUtc = drawUtc;
    archived.numbers = draw.numbers;
    archived.seed = draw.seedValue;
    return archived;
}

std::optional<qint64> ArchivedDraw::issueNumber(const QString &issue)
{
    // Only text that DrawRecord accepts as an issue is converted. A number too large for qint64
    // still fails toLongLong and gives none.
    if (!DrawRecord::isIssueText(issue))
        return std::nullopt;
    bool ok = false;
    const qint64 number = issue.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QByteArray ArchivedDraw::packNumbers(const QString &numbers)
{
    if (!DrawRecord::isNumbersText(numbers))
        return {};
    // Each place takes the two digits at p*3 and p*3+1, skipping the separator between pairs.
    // "07,12,..." packs to the bytes 7 and 12. Text that isNumbersText rejects packs to an empty
    // array, which addOne counts as refused.
    QByteArray places(10, '\0');
    for (int p = 0; p < 10; ++p) {
        const QChar tens = numbers.at(p * 3);
        const QChar ones = numbers.at(p * 3 + 1);
        places[p] = char((tens.unicode() - u'0') * 10 + (ones.unicode() - u'0'));
    }
    return places;
}

QString ArchivedDraw::unpackNumbers(const QByteArray &places)
{
    if (places.size() != 10)
        return {};
    QString text;
    text.reserve(29);
    for (int p = 0; p < 10; ++p) {
        // The modulo keeps any byte to two digits, so a stray value still unpacks to 29
        // characters: ten pairs and nine commas.
        const int number = quint8(places.at(p)) % 100;
        if (p > 0)
            text += u',';
        text += QChar(u'0' + number / 10);
        text += QChar(u'0' + number % 10);
    }
    return text;
}

QString RecordRow::outcomeText(ForecastOutcome outcome)
{
    switch (outcome) {
    case ForecastOutcome::hit:
        return QStringLiteral("中");
    case ForecastOutcome::missed:
        return QStringLiteral("挂");
    case ForecastOutcome::open:
        return QStringLiteral("等开");
    case ForecastOutcome::undecided:
        break;
    }
    return QStringLiteral("无法判定");
}

DrawArchive::DrawArchive(ArchiveOptions options)
    : options(options)
{
    // Qt registers connections by name for the whole process. The atomic counter gives each
    // archive a distinct name, even when archives are built on different threads.
    static std::atomic<int> counter {0};
    connectionName = QStringLiteral("marovane-archive-%1").arg(counter.fetch_add(1));
}

DrawArchive::~DrawArchive()
{
    close();
}

void DrawArchive::close()
{
    ready = false;
    dropConnection();
}

void DrawArchive::dropConnection()
{
    // The handle is closed and the member reset before removeDatabase, so that no copy of the
    // connection is still held when Qt removes it.
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

// Always returns false, so callers can write `return fail(...)`. The message stays in `error`
// until the next clear.
bool DrawArchive::fail(const QString &what, const QString &detail)
{
    error = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    qCWarning(lcArchive).noquote() << error;
    return false;
}

bool DrawArchive::exec(const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    return fail(QStringLiteral("archive: %1 failed").arg(sql.section(u' ', 0, 1)), query.lastError().text());
}

// A failed prepare or exec sets `error`. No row, or a NULL first column, gives none and leaves
// `error` as it was, so max() over an empty table reads as none without an error.
std::optional<qint64> DrawArchive::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql) || !bindAll(query, values)) {
        fail(QStringLiteral("archive: cannot read"), query.lastError().text());
        return std::nullopt;
    }
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

bool DrawArchive::openConnection(const QString &path)
{
    dropConnection();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("archive: the Qt SQLite driver is not installed"));
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // A negative busy timeout is clamped to 0.
    QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, options.busyTimeoutMs));
    if (options.readOnly)
        connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(connectOptions);
    if (!db.open())
        return fail(QStringLiteral("archive: cannot open %1").arg(path), db.lastError().text());
    return true;
}

// Sorts the opened file into four cases: created (an empty file), usable, unusable (a reason is
// set and the file may be moved aside) or refused (left alone). Read-only archives skip the
// integrity check.
DrawArchive::Check DrawArchive::checkFile(QString &reason)
{
    QSqlQuery query(db);
    const auto unusable = [&](const QSqlError &sqlError, const QString &fallback) {
        reason = unusableReason(sqlError);
        if (reason.isEmpty())
            reason = fallback;
        fail(QStringLiteral("archive: %1 cannot be used (%2)").arg(db.databaseName(), reason),
            sqlError.text());
        // A reason taken from the error code, or given as the fallback, marks the file unusable.
        // With neither, the file is only refused.
        return reason.isEmpty() ? Check::refused : Check::unusable;
    };
    // The first read of the file tells whether it is SQLite at all.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return unusable(query.lastError(), QString());
    const qint64 objects = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next())
        return unusable(query.lastError(), QString());
    const qint64 appId = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return unusable(query.lastError(), QString());
    const qint64 version = query.value(0).toLongLong();
    // Ends the last read before the comparisons that may run further statements on the same query.
    query.finish();

    // No objects, an application id of 0 and a version of 0 mean a new or empty SQLite file;
    // open() creates the schema on it.
    if (objects == 0 && appId == 0 && version == 0)
        return Check::created;
    if (appId != applicationId) {
        reason = QStringLiteral("foreign");
        fail(QStringLiteral("archive: %1 is another program's database").arg(db.databaseName()));
        return Check::unusable;
    }
    // Older schema versions are accepted as they are. Only a newer version is refused, without
    // being moved.
    if (version > schemaVersion) {
        fail(QStringLiteral("archive: %1 was written by a newer client (version %2); left as it is")
                 .arg(db.databaseName())
                 .arg(version));
        return Check::refused;
    }
    // A reader repairs nothing and need not pay for the check.
    if (options.readOnly)
        return Check::usable;
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return unusable(query.lastError(), QStringLiteral("damaged"));
    if (query.value(0).toString() != QStringLiteral("ok")) {
        reason = QStringLiteral("damaged");
        fail(QStringLiteral("archive: %1 is damaged").arg(db.databaseName()), query.value(0).toString());
        return Check::unusable;
    }
    query.finish();
    return Check::usable;
}

bool DrawArchive::createSchema()
{
    const QStringList statements {
        QStringLiteral("PRAGMA application_id = %1").arg(applicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion),
        // The issue's number is the row's key: the rows are kept in issue order.
        QStringLiteral("CREATE TABLE IF NOT EXISTS draws ("
                       "issue INTEGER PRIMARY KEY,"
                       "issue_text TEXT NOT NULL,"
                       "record_id TEXT NOT NULL,"
                       "draw_time TEXT NOT NULL,"
                       "draw_utc INTEGER,"
                       "places BLOB NOT NULL,"
                       "seed INTEGER NOT NULL,"
                       "archived_at INTEGER NOT NULL)"),
        // Trend figures read only the numbers: a narrow index spares them the rest of every row.
        QStringLiteral("CREATE INDEX IF NOT EXISTS draws_places ON draws (issue, places)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS gaps ("
                       "first_issue INTEGER PRIMARY KEY,"
                       "last_issue INTEGER NOT NULL,"
                       "found_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS conflicts ("
                       "id INTEGER PRIMARY KEY,"
                       "issue INTEGER NOT NULL,"
                       "archived TEXT NOT NULL,"
                       "offered TEXT NOT NULL,"
                       "seen_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS forecasts ("
                       "id INTEGER PRIMARY KEY,"
                       "plan TEXT NOT NULL,"
                       "periods INTEGER NOT NULL,"
                       "forecast TEXT NOT NULL,"
                       "first_issue INTEGER NOT NULL,"
                       "last_issue INTEGER NOT NULL,"
                       "shown_at INTEGER NOT NULL,"
                       "outcome INTEGER NOT NULL DEFAULT 0,"
                       "outcome_issue INTEGER,"
                       "UNIQUE (plan, periods, first_issue, last_issue, forecast))"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS forecasts_open ON forecasts (first_issue) WHERE outcome = 0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS forecasts_plan ON forecasts (plan, periods, id)"),
    };
    // Takes the write lock at once, so the schema is built whole or, after a ROLLBACK, not at all.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (const QString &statement : statements) {
        if (!exec(statement)) {
            exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return exec(QStringLiteral("COMMIT"));
}

// Runs at most two attempts. The second happens only after the first moved an unusable file aside,
// so the retry opens a fresh file at the same path.
bool DrawArchive::open(const QString &path)
{
    close();
    error.clear();
    movedTo.clear();
    // SQLite's in-memory name skips every file check and is never moved aside.
    const bool inMemory = path == QStringLiteral(":memory:");
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!inMemory) {
            const QString notOwn = ArchiveFile::whyNotOwn(path);
            if (!notOwn.isEmpty())
                return fail(QStringLiteral("archive: %1 - it is not used").arg(notOwn));
        }
        // The file's identity is taken before SQLite opens the path and compared afterwards, to
        // catch a file swapped in between.
        const QString checked = inMemory ? QString() : ArchiveFile::identity(path);
        // A reader needs an existing file, and an empty identity means there is none.
        if (options.readOnly && !inMemory && checked.isEmpty())
            return fail(QStringLiteral("archive: %1 does not exist").arg(path));
        if (!openConnection(path))
            return false;
        QString reason;
        Check check = checkFile(reason);
        // A reader cannot create the schema, so an empty file is refused.
        if (check == Check::created && options.readOnly)
            check = Check::refused;
        // The file SQLite opened must be the one checked (a link put in its place meanwhile is not).
        if (!inMemory
            && (!ArchiveFile::whyNotOwn(path).isEmpty()
                || (!checked.isEmpty() && ArchiveFile::identity(path) != checked))) {
            dropConnection();
            return fail(
                QStringLiteral("archive: %1 was replaced while it was opened - it is not used").arg(path));
        }
        if (check == Check::usable || check == Check::created) {
            QSqlQuery query(db);
            if (!options.readOnly) {
                // WAL keeps readers and the writer apart and survives a kill; NORMAL leaves the sync
                // of the log to its checkpoints.
                if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next()) {
                    reason = unusableReason(query.lastError());
                    fail(QStringLiteral("archive: cannot use %1").arg(path), query.lastError().text());
                    query.finish();
                    // The file is moved aside only when the error names a cause, moving aside is
                    // allowed, the archive is not in memory, and this is the first attempt.
                    // Otherwise the loop ends and open fails.
                    if (reason.isEmpty() || inMemory || !options.moveAsideUnusable || attempt > 0)
                        break;
                    dropConnection();
                    movedTo = ArchiveFile::moveAside(path, reason, QDateTime::currentDateTime());
                    if (movedTo.isEmpty())
                        return fail(QStringLiteral("archive: cannot move %1 aside").arg(path));
                    qCWarning(lcArchive).noquote() << "archive:" << path << "moved aside to" << movedTo;
                    // Tries again now that the unusable file is out of the way.
                    continue;
                }
                query.finish();
                if (!exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
                    break;
                // A new file gets its schema only after WAL and the sync mode are set, and both of
                // those fall outside the schema transaction.
                if (check == Check::created && !createSchema())
                    break;
            }
            const std::optional<qint64> rows = scalar(QStringLiteral("SELECT count(*) FROM draws"));
            if (!rows)
                break;
            // The row count is cached here. addOne, trim and the rollback in addDraws keep it in
            // step with the table.
            count = *rows;
            ready = true;
            if (options.mostPages > 0)
                setPageLimit(options.mostPages);
            error.clear();
            return true;
        }
        dropConnection();
        // Refused files, in-memory archives, readers, archives with moving aside turned off, and
        // second attempts all end here without moving anything.
        if (check == Check::refused || inMemory || options.readOnly || !options.moveAsideUnusable
            || attempt > 0)
            return false;
        movedTo = ArchiveFile::moveAside(path, reason, QDateTime::currentDateTime());
        if (movedTo.isEmpty())
            return fail(QStringLiteral("archive: cannot move %1 aside").arg(path));
        qCWarning(lcArchive).noquote() << "archive:" << path << "moved aside to" << movedTo;
    }
    // Reached after a break out of the loop. The step that broke has already recorded why.
    dropConnection();
    return false;
}

// Needs an open archive. A limit of 0 or less lifts the cap instead of freezing the file at its
// current size.
bool DrawArchive::setPageLimit(qint64 pages)
{
    if (!ready)
        return false;
    QSqlQuery query(db);
    // 0 would mean "the current size": without a limit SQLite takes its own greatest.
    const qint64 limit = pages > 0 ? pages : 0xfffffffe;
    return query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(limit));
}

// Keeps the gaps table in step with a newly added issue. Suppose the archive holds 100 and 105,
// with the gap 101..104. Adding 103 gives before = 100 and after = 105; the gap containing 103 is
// deleted, and 101..102 and 104..104 are added with the gap's found_at. Adding 107 when 105 is the
// newest gives before = 105, so the gap 106..106 is added with foundAt.
bool DrawArchive::updateGaps(qint64 issue, qint64 foundAt)
{
    const std::optional<qint64> before
        = scalar(QStringLiteral("SELECT max(issue) FROM draws WHERE issue < ?"), {issue});
    // scalar gives none both for "no issue below" and for a failed read. Only `error`, which
    // addDraws cleared, tells the two apart.
    if (!error.isEmpty())
        return false;
    const std::optional<qint64> after
        = scalar(QStringLiteral("SELECT min(issue) FROM draws WHERE issue > ?"), {issue});
    if (!error.isEmpty())
        return false;
    // The gap the new draw falls in (if any) splits into the parts left on either side of it.
    const std::optional<qint64> seen
        = scalar(QStringLiteral("SELECT found_at FROM gaps WHERE first_issue <= ? AND last_issue >= ?"),
            {issue, issue});
    if (!error.isEmpty())
        return false;
    // The parts of a split gap keep the time the gap was first found. A gap opened by this draw
    // takes foundAt.
    const qint64 found = seen.value_or(foundAt);
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM gaps WHERE first_issue <= ? AND last_issue >= ?"))
        || !bindAll(query, {issue, issue}))
        return fail(QStringLiteral("archive: cannot keep the gaps"), query.lastError().text());
    // INSERT OR REPLACE, because first_issue is the key and a part may start where an old gap
    // started.
    const auto addGap = [&](qint64 first, qint64 last) {
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT OR REPLACE INTO gaps (first_issue, last_issue, found_at) "
                                           "VALUES (?, ?, ?)"))
            || !bindAll(insert, {first, last, found}))
            return fail(QStringLiteral("archive: cannot keep the gaps"), insert.lastError().text());
        return true;
    };
    if (before && issue - *before > 1 && !addGap(*before + 1, issue - 1))
        return false;
    if (after && *after - issue > 1 && !addGap(issue + 1, *after - 1))
        return false;
    return true;
}

// Returns false only when SQL fails, which aborts the whole batch. Refused, known and conflicting
// draws return true so the rest of the batch goes on.
bool DrawArchive::addOne(const ArchivedDraw &draw, qint64 archivedAt, AddResult &result)
{
    const std::optional<qint64> issue = ArchivedDraw::issueNumber(draw.issue);
    const QByteArray places = ArchivedDraw::packNumbers(draw.numbers);
    if (!issue || places.isEmpty()) {
        ++result.refused;
        qCInfo(lcArchive).noquote() << "archive: not a draw:" << draw.issue.left(mostTextLength)
                                    << draw.numbers.left(mostTextLength);
        return true;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT places FROM draws WHERE issue = ?"))
        || !bindAll(query, {*issue}))
        return fail(QStringLiteral("archive: cannot read"), query.lastError().text());
    // An issue that is already archived is never overwritten. The packed bytes decide whether it
    // is the same draw or a conflict.
    if (query.next()) {
        const QByteArray archived = query.value(0).toByteArray();
        query.finish();
        if (archived == places) {
            ++result.known;
            return true;
        }
        // The draw as first archived stays; the other numbers are kept beside it for the record.
        ++result.conflicts;
        qCWarning(lcArchive).noquote()
            << "archive: issue" << draw.issue << "is archived with" << ArchivedDraw::unpackNumbers(archived)
            << "- kept; offered" << draw.numbers;
        QSqlQuery conflict(db);
        if (!conflict.prepare(QStringLiteral(
                "INSERT INTO conflicts (issue, archived, offered, seen_at) VALUES (?, ?, ?, ?)"))
            || !bindAll(conflict, {*issue, ArchivedDraw::unpackNumbers(archived), draw.numbers, archivedAt}))
            return fail(QStringLiteral("archive: cannot note a conflict"), conflict.lastError().text());
        return true;
    }
    query.finish();
    QSqlQuery insert(db);
    // issue_text keeps the text as received. record_id and draw_time are cut by kept(). A missing
    // drawUtc binds a NULL typed as LongLong.
    if (!insert.prepare(QStringLiteral("INSERT INTO draws (%1, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(drawColumns))
        || !bindAll(insert,
            {*issue, draw.issue, kept(draw.recordId), kept(draw.drawTime),
                draw.drawUtc ? QVariant(*draw.drawUtc) : QVariant(QMetaType(QMetaType::LongLong)), places,
                draw.seed, archivedAt}))
        return fail(
            QStringLiteral("archive: cannot add issue %1").arg(draw.issue), insert.lastError().text());
    // Counted before the gaps update. If that update fails, addDraws restores the count along with
    // the rollback.
    ++count;
    ++result.added;
    return updateGaps(*issue, archivedAt);
}

// Keeps the newest mostDraws draws. With mostDraws 1000 and count 1003, OFFSET 3 gives the
// fourth-oldest issue, and everything older goes, leaving 1000. A value of 0 or less keeps
// everything.
bool DrawArchive::trim()
{
    if (options.mostDraws <= 0 || count <= options.mostDraws)
        return true;
    // Gaps and forecasts go only when their last issue lies before the oldest draw kept. Conflicts
    // go by their own issue.
    const std::optional<qint64> keepFrom
        = scalar(QStringLiteral("SELECT issue FROM draws ORDER BY issue LIMIT 1 OFFSET ?"),
            {count - options.mostDraws});
    if (!keepFrom)
        return false;
    QSqlQuery query(db);
    const QVariantList keep {*keepFrom};
    // What lies wholly before the oldest draw kept goes with the draws.
    for (const QString &sql : {QStringLiteral("DELETE FROM draws WHERE issue < ?"),
             QStringLiteral("DELETE FROM gaps WHERE last_issue < ?"),
             QStringLiteral("DELETE FROM conflicts WHERE issue < ?"),
             QStringLiteral("DELETE FROM forecasts WHERE last_issue < ?")}) {
        if (!query.prepare(sql) || !bindAll(query, keep))
            return fail(QStringLiteral("archive: cannot drop the oldest draws"), query.lastError().text());
    }
    count = options.mostDraws;
    return true;
}

// The whole batch, including trim(), is one transaction. On any failure the batch rolls back,
// every draw counts as refused, `written` is false and `error` keeps the reason.
AddResult DrawArchive::addDraws(const QList<ArchivedDraw> &draws, qint64 archivedAt)
{
    AddResult result;
    // A closed or read-only archive writes nothing and reports every draw as refused.
    if (!ready || options.readOnly) {
        result.written = false;
        result.refused = int(draws.size());
        return result;
    }
    const qint64 countBefore = count;
    error.clear();
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (qsizetype i = 0; ok && i < draws.size(); ++i)
        ok = addOne(draws.at(i), archivedAt, result);
    ok = ok && trim() && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        // The reason is saved before the rollback and put back afterwards. The counts are reset so
        // that no partial result is reported for a batch that was not kept.
        const QString why = error;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        count = countBefore;
        qCWarning(lcArchive).noquote() << "archive: the draws were not written:" << why;
        result = AddResult();
        result.written = false;
        result.refused = int(draws.size());
        error = why;
    }
    return result;
}

// Reads the table from row 1 to `rows` and columns 1 to 5 as record id, issue, time, numbers and
// seed. A table with fewer than 5 columns adds nothing but still goes through addDraws.
AddResult DrawArchive::importTable(const TextTable &table, qint64 archivedAt)
{
    QList<ArchivedDraw> draws;
    if (table.columns >= 5) {
        for (int r = 1; r <= table.rows; ++r) {
            ArchivedDraw draw;
            draw.recordId = table.cell(r, 1);
            draw.issue = table.cell(r, 2);
            draw.drawTime = table.cell(r, 3);
            draw.numbers = table.cell(r, 4);
            draw.seed = wholeNumber(table.cell(r, 5));
            draws.append(draw);
        }
    }
    return addDraws(draws, archivedAt);
}

// Gives the number of new rows, or -1 when the archive is not writable or the batch rolled back.
// Invalid forecasts are logged and skipped without failing the batch. A forecast already present
// under the UNIQUE key is ignored and not counted.
int DrawArchive::recordForecasts(const QList<ShownForecast> &forecasts)
{
    if (!ready || options.readOnly)
        return -1;
    error.clear();
    int recorded = 0;
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (qsizetype i = 0; ok && i < forecasts.size(); ++i) {
        const ShownForecast &shown = forecasts.at(i);
        // A forecast is kept only if it has a plan, both texts fit the length limit, periods is at
        // least 1, and its issue range is not reversed.
        if (shown.plan.isEmpty() || shown.plan.size() > mostForecastLength
            || shown.forecast.size() > mostForecastLength || shown.periods < 1
            || shown.firstIssue > shown.lastIssue) {
            qCInfo(lcArchive).noquote()
                << "archive: not a forecast to record:" << shown.plan.left(mostTextLength);
            continue;
        }
        QSqlQuery insert(db);
        ok = insert.prepare(QStringLiteral("INSERT OR IGNORE INTO forecasts "
                                           "(plan, periods, forecast, first_issue, last_issue, shown_at) "
                                           "VALUES (?, ?, ?, ?, ?, ?)"))
            && bindAll(insert,
                {shown.plan, shown.periods, notNull(shown.forecast), shown.firstIssue, shown.lastIssue,
                    shown.shownAt});
        // After a failure `ok` is false, so the loop stops and the COMMIT below is skipped in
        // favour of a rollback.
        if (!ok)
            fail(QStringLiteral("archive: cannot record a forecast"), insert.lastError().text());
        else
            recorded += insert.numRowsAffected() > 0 ? 1 : 0;
    }
    ok = ok && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    return recorded;
}

// Decides open forecasts whose first issue is already archived. It reads them all, walks each
// one's covered issues through a single prepared query, gathers the decisions, and only then
// writes them in one transaction. It returns how many were decided, or -1.
int DrawArchive::resolveForecasts(const Judge &judge, Pass pass)
{
    if (!ready || options.readOnly)
        return -1;
    error.clear();
    const std::optional<qint64> newest = newestIssue();
    // With no draws there is nothing to decide, so the result is 0, unless the read itself failed.
    if (!newest)
        return error.isEmpty() ? 0 : -1;

    struct Decision
    {
        qint64 id;
        ForecastOutcome outcome;
        qint64 issue;
    };
    QList<Decision> decisions;
    {
        QSqlQuery open(db);
        open.setForwardOnly(true);
        if (!open.prepare(QStringLiteral("SELECT id, plan, forecast, first_issue, last_issue FROM forecasts "
                                         "WHERE outcome = 0 AND first_issue <= ? ORDER BY id"))
            || !bindAll(open, {*newest})) {
            fail(QStringLiteral("archive: cannot read the record"), open.lastError().text());
            return -1;
        }
        QSqlQuery drawn(db);
        drawn.setForwardOnly(true);
        if (!drawn.prepare(QStringLiteral(
                "SELECT issue, places FROM draws WHERE issue BETWEEN ? AND ? ORDER BY issue"))) {
            fail(QStringLiteral("archive: cannot read the draws"), drawn.lastError().text());
            return -1;
        }
        // Every forecast reuses the same prepared `drawn` query, which is bound again for its own
        // range.
        while (open.next()) {
            const qint64 id = open.value(0).toLongLong();
            const QString plan = open.value(1).toString();
            const QString forecast = open.value(2).toString();
            const qint64 first = open.value(3).toLongLong();
            const qint64 last = open.value(4).toLongLong();
            // The walk never goes past the newest archived issue, so a forecast that reaches into
            // the future is judged only on what has been drawn.
            if (!bindAll(drawn, {first, qMin(last, *newest)})) {
                fail(QStringLiteral("archive: cannot read the draws"), drawn.lastError().text());
                return -1;
            }
            std::optional<Decision> decision;
            // `expected` is the next issue the walk needs. A gap in the archive shows up as a
            // returned issue that differs from it.
            qint64 expected = first;
            bool unjudged = false;
            // The covered issues in order: the first hit decides; a missing issue stops the walk.
            while (!decision && drawn.next()) {
                const qint64 issue = drawn.value(0).toLongLong();
                if (issue != expected)
                    break;
                const QStringList numbers
                    = ArchivedDraw::unpackNumbers(drawn.value(1).toByteArray()).split(u',');
                // With no judge set, or no answer from it, a live pass leaves the forecast open
                // for a later try, and a final pass marks it undecided at that issue.
                const std::optional<bool> hit = judge ? judge(plan, numbers, forecast) : std::nullopt;
                if (!hit) {
                    if (pass == Pass::final)
                        decision = Decision {id, ForecastOutcome::undecided, issue};
                    unjudged = true;
                    break;
                }
                // A hit decides at once. A miss decides only at the last covered issue: for
                // 10..12, misses at 10 and 11 move on, and a miss at 12 marks it missed.
                if (*hit)
                    decision = Decision {id, ForecastOutcome::hit, issue};
                else if (issue == last)
                    decision = Decision {id, ForecastOutcome::missed, issue};
                else
                    ++expected;
            }
            // Resets the prepared query so it can be bound again. Take a forecast covering 10..12
            // while the archive holds 10 and 13: the walk misses at 10 and stops, since 11 is
            // absent. At the final pass 11 is below 13, so the forecast is undecided at 11; at a
            // live pass it stays open.
            drawn.finish();
            // An issue that is not archived while a newer one is: at the final pass it never will be.
            if (!decision && !unjudged && pass == Pass::final && expected <= last && expected < *newest)
                decision = Decision {id, ForecastOutcome::undecided, expected};
            if (decision)
                decisions.append(*decision);
        }
    }
    if (decisions.isEmpty())
        return 0;
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    QSqlQuery update(db);
    // The update repeats `outcome = 0` in its WHERE, so a forecast that is already decided is
    // never changed again.
    ok = ok
        && update.prepare(QStringLiteral(
            "UPDATE forecasts SET outcome = ?, outcome_issue = ? WHERE id = ? AND outcome = 0"));
    for (qsizetype i = 0; ok && i < decisions.size(); ++i) {
        ok = bindAll(update, {int(decisions.at(i).outcome), decisions.at(i).issue, decisions.at(i).id});
        if (!ok)
            fail(QStringLiteral("archive: cannot decide a forecast"), update.lastError().text());
    }
    ok = ok && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    return int(decisions.size());
}

// Ignores the before-issue cursor, and also gives 0 when the archive is not ready or the read
// failed.
qint64 DrawArchive::drawCount(const DrawQuery &filter)
{
    if (!ready)
        return 0;
    QVariantList values;
    const QString where = drawFilter(filter, values, false);
    return scalar(QStringLiteral("SELECT count(*) FROM draws") + where, values).value_or(0);
}

std::optional<qint64> DrawArchive::newestIssue()
{
    return ready ? scalar(QStringLiteral("SELECT max(issue) FROM draws")) : std::nullopt;
}

std::optional<qint64> DrawArchive::oldestIssue()
{
    return ready ? scalar(QStringLiteral("SELECT min(issue) FROM draws")) : std::nullopt;
}

// Gives one page, newest first, of at most `limit` draws. Passing the oldest issue of a page as
// beforeIssue gives the next page.
QList<ArchivedDraw> DrawArchive::draws(const DrawQuery &query)
{
    QList<ArchivedDraw> page;
    if (!ready || query.limit <= 0)
        return page;
    QVariantList values;
    const QString where = drawFilter(query, values, true);
    // The limit goes last, to match the LIMIT placeholder after the filter's own values.
    values.append(query.limit);
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.prepare(
            QStringLiteral("SELECT %1 FROM draws%2 ORDER BY issue DESC LIMIT ?").arg(drawColumns, where))
        || !bindAll(select, values)) {
        fail(QStringLiteral("archive: cannot read the draws"), select.lastError().text());
        return page;
    }
    while (select.next())
        page.append(drawFrom(select));
    return page;
}

// Runs oldest first. `each` returns false to stop early, and the result is false only when the
// archive is not ready or reading failed.
bool DrawArchive::forEachDraw(const std::function<bool(const ArchivedDraw &)> &each)
{
    if (!ready)
        return false;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.exec(QStringLiteral("SELECT %1 FROM draws ORDER BY issue").arg(drawColumns)))
        return fail(QStringLiteral("archive: cannot read the draws"), select.lastError().text());
    while (select.next()) {
        if (!each(drawFrom(select)))
            break;
    }
    return select.lastError().type() == QSqlError::NoError;
}

QList<IssueGap> DrawArchive::gaps()
{
    QList<IssueGap> found;
    if (!ready)
        return found;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.exec(
            QStringLiteral("SELECT first_issue, last_issue, found_at FROM gaps ORDER BY first_issue"))) {
        fail(QStringLiteral("archive: cannot read the gaps"), select.lastError().text());
        return found;
    }
    while (select.next())
        found.append(
            {select.value(0).toLongLong(), select.value(1).toLongLong(), select.value(2).toLongLong()});
    return found;
}

TrendFigures DrawArchive::trends(qint32 newest)
{
    error.clear();
    TrendCounter counter;
    if (!ready)
        return counter.finish();
    QSqlQuery select(db);
    select.setForwardOnly(true);
    // Newest first over the narrow index, in one pass that reads the numbers alone.
    const QString limit = newest > 0 ? QStringLiteral(" LIMIT %1").arg(newest) : QString();
    if (!select.exec(QStringLiteral("SELECT places FROM draws ORDER BY issue DESC") + limit)) {
        fail(QStringLiteral("archive: cannot read the draws"), select.lastError().text());
        return counter.finish();
    }
    while (select.next())
        counter.addOlder(select.value(0).toByteArray());
    TrendFigures figures = counter.finish();
    // firstIssue is the oldest of the draws counted: in the same newest-first order it sits at
    // offset draws - 1.
    if (figures.draws > 0) {
        figures.lastIssue = newestIssue();
        figures.firstIssue
            = scalar(QStringLiteral("SELECT issue FROM draws ORDER BY issue DESC LIMIT 1 OFFSET ?"),
                {figures.draws - 1});
    }
    return figures;
}

QList<RecordedPlan> DrawArchive::recordedPlans()
{
    error.clear();
    QList<RecordedPlan> plans;
    if (!ready)
        return plans;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    // One entry per plan and periods pair, ordered by when each pair was first recorded.
    if (!select.exec(QStringLiteral(
            "SELECT plan, periods, count(*) FROM forecasts GROUP BY plan, periods ORDER BY min(id)"))) {
        fail(QStringLiteral("archive: cannot read the record"), select.lastError().text());
        return plans;
    }
    while (select.next())
        plans.append({select.value(0).toString(), qint32(select.value(1).toLongLong()),
            qint32(select.value(2).toLongLong())});
    return plans;
}

QList<RecordRow> DrawArchive::recordRows(const QString &plan, qint32 periods)
{
    QList<RecordRow> rows;
    if (!ready)
        return rows;
    QStringList terms;
    QVariantList values;
    // An empty plan, or periods of 0 or less, leaves out that term, and with neither term every
    // row is returned.
    if (!plan.isEmpty()) {
        terms.append(QStringLiteral("plan = ?"));
        values.append(plan);
    }
    if (periods > 0) {
        terms.append(QStringLiteral("periods = ?"));
        values.append(periods);
    }
    const QString where
        = terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.prepare(QStringLiteral("SELECT %1 FROM forecasts%2 ORDER BY id").arg(recordColumns, where))
        || !bindAll(select, values)) {
        fail(QStringLiteral("archive: cannot read the record"), select.lastError().text());
        return rows;
    }
    while (select.next())
        rows.append(recordFrom(select));
    return rows;
}

bool DrawArchive::forEachRecordRow(const std::function<bool(const RecordRow &)> &each)
{
    if (!ready)
        return false;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.exec(QStringLiteral("SELECT %1 FROM forecasts ORDER BY id").arg(recordColumns)))
        return fail(QStringLiteral("archive: cannot read the record"), select.lastError().text());
    while (select.next()) {
        if (!each(recordFrom(select)))
            break;
    }
    return select.lastError().type() == QSqlError::NoError;
}

namespace {

// A plan's figures, gathered row by row in the order shown; only the newest outcomes are kept.
class FigureCounter
{
public:
    FigureCounter(const QString &plan, qint32 periods)
    {
        figures.plan = plan;
        figures.periods = periods;
    }

    // The rows must come in the order they were shown, because the miss streaks and the newest
    // outcomes depend on that order.
    void add(const RecordRow &row)
    {
        ++figures.forecasts;
        // `since` ends as the earliest shownAt among the rows, whatever their order.
        if (!figures.since || row.shown.shownAt < *figures.since)
            figures.since = row.shown.shownAt;
        switch (row.outcome) {
        case ForecastOutcome::hit:
            ++figures.hits;
            decide(true);
            figures.currentMisses = 0;
            break;
        case ForecastOutcome::missed:
            ++figures.misses;
            decide(false);
            // longestMisses is the longest run of misses with no hit between them. Open and
            // undecided rows neither break a run nor extend it.
            figures.longestMisses = qMax(figures.longestMisses, ++figures.currentMisses);
            break;
        case ForecastOutcome::open:
            ++figures.open;
            break;
        case ForecastOutcome::undecided:
            ++figures.undecided;
            break;
        }
    }

    PlanFigures finish() const
    {
        PlanFigures result = figures;
        // The hit rate counts decided rows only: 3 hits and 1 miss give 75, whatever the number of
        // open rows.
        result.hitRate = rateOf(figures.hits, figures.hits + figures.misses);
        // Each window takes at most its length of the newest decided outcomes. A window longer
        // than the history covers all of it, and with none decided its rate is empty.
        for (size_t w = 0; w < PlanFigures::recentWindows.size(); ++w) {
            const qsizetype take = qMin<qsizetype>(PlanFigures::recentWindows.at(w), newest.size());
            const qint32 hits = qint32(std::count(newest.cend() - take, newest.cend(), true));
            result.recentRates.at(w) = rateOf(hits, qint32(take));
        }
        return result;
    }

private:
    void decide(bool hit)
    {
        newest.append(hit);
        // Keeps no more outcomes than the last window in recentWindows uses.
        if (newest.size() > PlanFigures::recentWindows.back())
            newest.removeFirst();
    }

    PlanFigures figures;
    QList<bool> newest; // the newest decided outcomes, oldest first
};

} // namespace

QList<RecordRow> DrawArchive::newestRecordRows(const QString &plan, qint32 periods, qint32 limit)
{
    QList<RecordRow> rows;
    if (!ready || limit <= 0)
        return rows;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    // Periods is bound twice: 0 matches every periods value, and any other value must match
    // exactly. The rows come newest first.
    if (!select.prepare(QStringLiteral("SELECT %1 FROM forecasts WHERE plan = ? AND (? = 0 OR periods = ?) "
                                       "ORDER BY id DESC LIMIT ?")
                            .arg(recordColumns))
        || !bindAll(select, {plan, periods, periods, limit})) {
        fail(QStringLiteral("archive: cannot read the record"), select.lastError().text());
        return rows;
    }
    while (select.next())
        rows.append(recordFrom(select));
    return rows;
}

// Reads oldest first and one row at a time, so the streaks and recent rates follow the order the
// forecasts were shown in.
PlanFigures DrawArchive::planFigures(const QString &plan, qint32 periods)
{
    FigureCounter counter(plan, periods);
    if (!ready)
        return counter.finish();
    QSqlQuery select(db);
    select.setForwardOnly(true);
    // Row by row: a long record is never held whole.
    if (!select.prepare(
            QStringLiteral("SELECT %1 FROM forecasts WHERE plan = ? AND (? = 0 OR periods = ?) ORDER BY id")
                .arg(recordColumns))
        || !bindAll(select, {plan, periods, periods})) {
        fail(QStringLiteral("archive: cannot read the record"), select.lastError().text());
        return counter.finish();
    }
    while (select.next())
        counter.add(recordFrom(select));
    return counter.finish();
}

// Gives the same figures from rows already in hand. They must be in id order for the streaks and
// recent rates to agree with planFigures.
PlanFigures DrawArchive::figuresOf(const QString &plan, qint32 periods, const QList<RecordRow> &rows)
{
    FigureCounter counter(plan, periods);
    for (const RecordRow &row : rows)
        counter.add(row);
    return counter.finish();
}

} // namespace marovane
