/*
 * Converts the archive's draws, live record, trend figures and plan figures to CSV, and reads
 * draws back from CSV. Every writer starts with the byte-order mark and a header built by line(),
 * which guards and quotes each text through cell(). Draws and record rows stream through writeRows
 * in blocks fed by the archive's forEach callbacks, while trends and figures are built whole and
 * written in one call. Reading runs parse() and then readDraws(), which finds columns by header
 * name and strips the guard with unguarded(), so the column order in a file does not matter.
 */
#include "ArchiveCsv.h"

#include "DrawArchive.h"
#include "TrendFigures.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

#include <functional>

namespace marovane {

namespace {

// The UTF-8 byte-order mark: written first by every writer, and skipped by parse when a file
// starts with it.
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// Header names shared by drawColumns and readDraws, so that a file written here reads back by the
// same names.
const QString issueColumn = QStringLiteral("期号");
const QString timeColumn = QStringLiteral("开奖时间");
const QString utcColumn = QStringLiteral("开奖时间(UTC)");
const QString numbersColumn = QStringLiteral("开奖号码");
const QString recordIdColumn = QStringLiteral("记录号");
const QString seedColumn = QStringLiteral("种子");

// The ten place columns, place 1 first; drawCells fills them in this order and readDraws looks
// each one up by name.
QStringList placeColumns()
{
    return {QStringLiteral("冠军"), QStringLiteral("亚军"), QStringLiteral("季军"), QStringLiteral("第四名"),
        QStringLiteral("第五名"), QStringLiteral("第六名"), QStringLiteral("第七名"),
        QStringLiteral("第八名"), QStringLiteral("第九名"), QStringLiteral("第十名")};
}

const QString utcFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// None gives an empty cell rather than a formatted zero time.
QString utcText(std::optional<qint64> seconds)
{
    if (!seconds)
        return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc()).toString(utcFormat);
}

// Trims padding first; a text that does not match the format in full, such as one without the
// seconds, gives none.
std::optional<qint64> utcSeconds(const QString &text)
{
    QDateTime time = QDateTime::fromString(text.trimmed(), utcFormat);
    if (!time.isValid())
        return std::nullopt;
    // The text is parsed without a zone, then its clock fields are taken as UTC, so "00:00:00"
    // means midnight UTC rather than local time.
    time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

// The characters that start a formula in a spreadsheet's cell, and the guard's own mark, so that a
// text that starts with the mark reads back as it was.
const QString guardedStarts = QStringLiteral("=+-@\t\r'");

// Guards first, then quotes. For example, -5 becomes '-5, and =1,2 becomes '=1,2 and then "'=1,2";
// a"b becomes "a""b" with its quote doubled.
QString cell(const QString &text)
{
    QString value = text;
    if (!value.isEmpty() && guardedStarts.contains(value.front()))
        value.prepend(u'\'');
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r')) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = u'"' + value + u'"';
    }
    return value;
}

// A cell as written by line(), without the guard against formulas.
QString unguarded(const QString &text)
{
    // Drops the mark only when a guarded character follows it, so a plain 'abc from elsewhere
    // stays as it is, '=x reads back as =x, and ''x (a written 'x) reads back as 'x.
    if (text.size() >= 2 && text.front() == u'\'' && guardedStarts.contains(text.at(1)))
        return text.mid(1);
    return text;
}

// The callback returns `written`, so a failed write reaches the archive's loop as false; a write
// error is reported before a read error.
template<typename Row, typename Cells>
bool writeRows(QIODevice &out, const QStringList &columns, QString &error, Cells cellsOf,
    const std::function<bool(const std::function<bool(const Row &)> &)> &forEach)
{
    // Rows are gathered into blocks, so that a large archive is written without holding it.
    QByteArray block = byteOrderMark + ArchiveCsv::line(columns);
    bool written = true;
    const bool read = forEach([&](const Row &row) {
        block += ArchiveCsv::line(cellsOf(row));
        // 1 << 16 is 65536 bytes: a block is flushed once it reaches that size, so memory holds
        // about one block plus one line.
        if (block.size() >= 1 << 16) {
            written = out.write(block) == block.size();
            block.clear();
        }
        return written;
    });
    // Flushes the last partial block, but not after a failed write, so that `error` keeps the
    // device's message from that write.
    if (written && !block.isEmpty())
        written = out.write(block) == block.size();
    if (!written) {
        error = out.errorString();
        return false;
    }
    if (!read) {
        error = QStringLiteral("the archive could not be read");
        return false;
    }
    return true;
}

} // namespace

// The order must match drawCells: 4 + 10 + 2 = 16 columns.
QStringList ArchiveCsv::drawColumns()
{
    return QStringList {issueColumn, timeColumn, utcColumn, numbersColumn} + placeColumns()
        + QStringList {recordIdColumn, seedColumn};
}

// The order must match recordCells, which gives 8 cells.
QStringList ArchiveCsv::recordColumns()
{
    return {QStringLiteral("计划"), QStringLiteral("期数"), QStringLiteral("预测"), QStringLiteral("首期"),
        QStringLiteral("末期"), QStringLiteral("显示时间(UTC)"), QStringLiteral("结果"),
        QStringLiteral("结果期号")};
}

// An empty list, or a list of one empty cell, gives just CRLF, which parse reads as a blank line
// and drops.
QByteArray ArchiveCsv::line(const QStringList &cells)
{
    QString text;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += u',';
        text += cell(cells.at(i));
    }
    return text.toUtf8() + "\r\n";
}

QStringList ArchiveCsv::drawCells(const ArchivedDraw &draw)
{
    QStringList cells {draw.issue, draw.drawTime, utcText(draw.drawUtc), draw.numbers};
    // split gives one place per number, and resize(10) pads with empty cells or cuts off extras,
    // so every row has 16 cells; "01,02" gives 01, 02 and eight empty places, and an empty numbers
    // text gives ten empty places.
    QStringList places = draw.numbers.split(u',');
    places.resize(10);
    cells += places;
    cells += QStringList {draw.recordId, QString::number(draw.seed)};
    return cells;
}

QStringList ArchiveCsv::recordCells(const RecordRow &row)
{
    // The periods and issues are written as decimal numbers; the outcome issue is an empty cell
    // when there is none.
    return {row.shown.plan, QString::number(row.shown.periods), row.shown.forecast,
        QString::number(row.shown.firstIssue), QString::number(row.shown.lastIssue),
        utcText(row.shown.shownAt), RecordRow::outcomeText(row.outcome),
        row.outcomeIssue ? QString::number(*row.outcomeIssue) : QString()};
}

bool ArchiveCsv::writeDraws(DrawArchive &archive, QIODevice &out, QString &error)
{
    // Adapts the archive's forEachDraw to the iteration signature that writeRows expects.
    return writeRows<ArchivedDraw>(out, drawColumns(), error, &drawCells,
        [&](const std::function<bool(const ArchivedDraw &)> &each) { return archive.forEachDraw(each); });
}

bool ArchiveCsv::writeRecord(DrawArchive &archive, QIODevice &out, QString &error)
{
    return writeRows<RecordRow>(out, recordColumns(), error, &recordCells,
        [&](const std::function<bool(const RecordRow &)> &each) { return archive.forEachRecordRow(each); });
}

QStringList ArchiveCsv::trendColumns()
{
    return {QStringLiteral("统计期数"), QStringLiteral("首期"), QStringLiteral("末期"),
        QStringLiteral("名次"), QStringLiteral("号码"), QStringLiteral("出现次数"),
        QStringLiteral("当前遗漏"), QStringLiteral("最大遗漏"), QStringLiteral("大"), QStringLiteral("小"),
        QStringLiteral("单"), QStringLiteral("双")};
}

bool ArchiveCsv::writeTrends(DrawArchive &archive, qint32 newest, QIODevice &out, QString &error)
{
    // errorText is read after trends(), so a failed read ends the export before any byte is
    // written.
    const TrendFigures figures = archive.trends(newest);
    if (!archive.errorText().isEmpty()) {
        error = archive.errorText();
        return false;
    }
    const auto issueText
        = [](std::optional<qint64> issue) { return issue ? QString::number(*issue) : QString(); };
    // Built whole: a header and 100 rows, 10 places times 10 numbers.
    QByteArray bytes = byteOrderMark + line(trendColumns());
    for (int place = 1; place <= 10; ++place) {
        // The shapes are indexed from 0 (place 1 is shapes.at(0)), while figures.at is called with
        // place and number counted from 1.
        const PlaceShape &shape = figures.shapes.at(place - 1);
        for (int number = 1; number <= 10; ++number) {
            const NumberTrend &trend = figures.at(place, number);
            // The number is padded to two digits (7 gives "07"); the place's big, small, odd and
            // even counts repeat on each of its ten rows.
            bytes += line({QString::number(figures.draws), issueText(figures.firstIssue),
                issueText(figures.lastIssue), QString::number(place),
                QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')), QString::number(trend.count),
                QString::number(trend.since), QString::number(trend.longestRun), QString::number(shape.big),
                QString::number(shape.small), QString::number(shape.odd), QString::number(shape.even)});
        }
    }
    if (out.write(bytes) != bytes.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}

QStringList ArchiveCsv::figureColumns()
{
    return {QStringLiteral("计划"), QStringLiteral("期数"), QStringLiteral("预测数"), QStringLiteral("中"),
        QStringLiteral("挂"), QStringLiteral("等开"), QStringLiteral("无法判定"), QStringLiteral("中奖率"),
        QStringLiteral("近20中奖率"), QStringLiteral("近50中奖率"), QStringLiteral("近100中奖率"),
        QStringLiteral("最长连挂"), QStringLiteral("当前连挂"), QStringLiteral("开始时间(UTC)")};
}

QStringList ArchiveCsv::figureCells(const PlanFigures &figures)
{
    // A none rate gives an empty cell, and so does periods 0, the row of every period count
    // together.
    const auto rate = [](std::optional<double> value) { return value ? QString::number(*value) : QString(); };
    return {figures.plan, figures.periods == 0 ? QString() : QString::number(figures.periods),
        QString::number(figures.forecasts), QString::number(figures.hits), QString::number(figures.misses),
        QString::number(figures.open), QString::number(figures.undecided), rate(figures.hitRate),
        rate(figures.recentRates.at(0)), rate(figures.recentRates.at(1)), rate(figures.recentRates.at(2)),
        QString::number(figures.longestMisses), QString::number(figures.currentMisses),
        utcText(figures.since)};
}

bool ArchiveCsv::writeFigures(DrawArchive &archive, QIODevice &out, QString &error)
{
    // Rows follow recordedPlans' order; each plan seen more than once then gets one combined row
    // with periods 0. For example, A/10, A/20 and B/10 give the rows A/10, A/20, B/10 and A/0.
    const QList<RecordedPlan> plans = archive.recordedPlans();
    QByteArray bytes = byteOrderMark + line(figureColumns());
    QStringList several; // plans recorded with more than one period count
    QStringList seen;
    for (const RecordedPlan &plan : plans) {
        bytes += line(figureCells(archive.planFigures(plan.plan, plan.periods)));
        // `seen` is checked before the current plan is appended, so the second sighting adds the
        // plan, and `several` holds each plan once.
        if (seen.contains(plan.plan) && !several.contains(plan.plan))
            several.append(plan.plan);
        seen.append(plan.plan);
    }
    for (const QString &plan : std::as_const(several))
        bytes += line(figureCells(archive.planFigures(plan, 0)));
    // Checked after every planFigures call, so a failed read at any point discards the whole
    // output.
    if (!archive.errorText().isEmpty()) {
        error = archive.errorText();
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        error = out.errorString();
        return false;
    }
    return true;
}

// A state machine over the decoded text: `quoted` means inside a quoted cell, and `wasQuoted`
// means the cell's quoted part has ended, so a later quote is text. For example, "a""b",c gives
// a"b and c, and "a"x" gives ax".
bool ArchiveCsv::parse(const QByteArray &bytes, QList<QStringList> &rows, QString &error)
{
    const QByteArray body = bytes.startsWith(byteOrderMark) ? bytes.mid(byteOrderMark.size()) : bytes;
    // Decodes the whole body in one call; any invalid UTF-8 sequence sets hasError.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        error = QStringLiteral("not UTF-8 text");
        return false;
    }
    QList<QStringList> parsed;
    QStringList row;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    const auto endCell = [&] {
        row.append(current);
        current.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        // A blank line is no row.
        if (!(row.size() == 1 && row.first().isEmpty()))
            parsed.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Commas, CR and LF inside quotes are kept as text, so a quoted cell may span
                // lines.
                current += c;
            }
            continue;
        }
        // A quote opens a quoted part only at the start of an empty cell that has not been quoted
        // yet; elsewhere it is kept as text.
        if (c == u'"' && current.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\n') {
            endRow();
        } else if (c == u'\r') {
            // A CR directly before LF is skipped so that CRLF ends the row once; a lone CR ends a
            // row on its own.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                continue;
            endRow();
        } else {
            current += c;
        }
    }
    // On failure `rows` is left as it was.
    if (quoted) {
        error = QStringLiteral("a quoted cell is not closed");
        return false;
    }
    // Keeps a last line that has no line end; after a final line end both are empty and nothing
    // more is added.
    if (!current.isEmpty() || !row.isEmpty())
        endRow();
    rows = std::move(parsed);
    return true;
}

bool ArchiveCsv::readDraws(const QByteArray &bytes, QList<ArchivedDraw> &draws, QString &error)
{
    QList<QStringList> rows;
    if (!parse(bytes, rows, error))
        return false;
    if (rows.isEmpty()) {
        error = QStringLiteral("no column names");
        return false;
    }
    // Header names are trimmed, so padded names still match; a missing column's index is -1.
    QStringList names = rows.first();
    for (QString &name : names)
        name = name.trimmed();
    const auto column = [&](const QString &name) { return names.indexOf(name); };
    const qsizetype issueAt = column(issueColumn);
    const qsizetype numbersAt = column(numbersColumn);
    QList<qsizetype> placesAt;
    for (const QString &name : placeColumns())
        placesAt.append(column(name));
    // The place columns count only when all ten are present.
    const bool hasPlaces = !placesAt.contains(-1);
    // The issue column is required, along with either the numbers column or all ten place columns.
    if (issueAt < 0 || (numbersAt < 0 && !hasPlaces)) {
        error = QStringLiteral("the columns %1 and %2 are needed").arg(issueColumn, numbersColumn);
        return false;
    }
    const qsizetype timeAt = column(timeColumn);
    const qsizetype utcAt = column(utcColumn);
    const qsizetype recordIdAt = column(recordIdColumn);
    const qsizetype seedAt = column(seedColumn);

    QList<ArchivedDraw> read;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        const auto text = [&](qsizetype index) {
            // A cell beyond the end of a short row, or in a missing column, reads as empty.
            return index >= 0 && index < cells.size() ? unguarded(cells.at(index)) : QString();
        };
        // Numbers as a spreadsheet may have padded them.
        const auto at = [&](qsizetype index) { return text(index).trimmed(); };
        ArchivedDraw draw;
        draw.issue = at(issueAt);
        // A non-empty numbers cell wins; the place columns are used only when it is missing or
        // empty.
        if (numbersAt >= 0 && !at(numbersAt).isEmpty()) {
            draw.numbers = at(numbersAt);
        } else if (hasPlaces) {
            QStringList places;
            for (qsizetype index : std::as_const(placesAt)) {
                QString place = at(index);
                // One digit is padded (7 becomes 07); an empty place stays empty, so the joined
                // text then holds an empty field.
                if (place.size() == 1)
                    place.prepend(u'0');
                places.append(place);
            }
            draw.numbers = places.join(u',');
        }
        // The draw time and record id keep their spaces; only the number-like cells are trimmed.
        draw.drawTime = text(timeAt);
        draw.drawUtc = utcSeconds(at(utcAt));
        draw.recordId = text(recordIdAt);
        // toInt gives 0 for an empty or non-numeric seed.
        draw.seed = at(seedAt).toInt();
        read.append(draw);
    }
    draws = std::move(read);
    return true;
}

} // namespace marovane
