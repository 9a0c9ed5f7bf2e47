/*
 * Runs the archive command in two phases. First it imports each named file into a writable
 * archive; then it reopens the archive read-only and writes whichever CSV files were named. Each
 * import reads the whole file, chooses CSV or history-text parsing from its first bytes, hands the
 * draws to the archive and appends one line of counts to the report. Exports go through exportCsv,
 * which writes through a QSaveFile, so a target file is replaced only when both the writer and the
 * commit succeed. The first failure stops the command with its message in error, and report keeps
 * the lines of the imports that had already succeeded.
 */
#include "ArchiveCommand.h"

#include "HistoryFile.h"
#include "archive/ArchiveCsv.h"
#include "archive/DrawArchive.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <functional>

namespace marovane {

namespace {

// Reads the whole file into bytes. When the file cannot be opened, the message names the path and
// the device's reason.
bool readAll(const QString &path, QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    return true;
}

// A CSV file names its columns in the first line; a history file starts with a draw.
bool isCsv(const QByteArray &bytes)
{
    const QByteArray firstLine = bytes.left(bytes.indexOf('\n'));
    // A leading UTF-8 byte-order mark marks a file as CSV at once. Without the mark, a file counts
    // as CSV only if its first line holds the column name 期号, which covers a CSV that a
    // spreadsheet saved again without the mark; anything else is parsed as history text.
    return bytes.startsWith("\xEF\xBB\xBF") || firstLine.contains(QStringLiteral("期号").toUtf8());
}

bool importFile(DrawArchive &archive, const QString &path, QString &report, QString &error)
{
    QByteArray bytes;
    if (!readAll(path, bytes, error))
        return false;
    // One timestamp is taken per file, so every draw added from this file is handed the same time.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AddResult result;
    QString parseError;
    if (isCsv(bytes)) {
        QList<ArchivedDraw> draws;
        if (!ArchiveCsv::readDraws(bytes, draws, parseError)) {
            error = QStringLiteral("cannot read %1: %2").arg(path, parseError);
            return false;
        }
        result = archive.addDraws(draws, now);
    } else {
        TextTable table;
        if (!parseHistoryText(bytes, table, parseError)) {
            error = QStringLiteral("cannot read %1: %2").arg(path, parseError);
            return false;
        }
        result = archive.importTable(table, now);
    }
    // Parsing succeeded here, so a false written means the archive itself declined the batch; its
    // own errorText explains why.
    if (!result.written) {
        error = QStringLiteral("the archive refused the draws of %1: %2").arg(path, archive.errorText());
        return false;
    }
    // One line per file, for example "a.txt: 3 added, 47 archived already, 0 with other numbers
    // kept as archived, 0 not draws". Lines accumulate in report in import order.
    report += QStringLiteral(
        "%1: %2 added, %3 archived already, %4 with other numbers kept as archived, %5 not draws\n")
                  .arg(path)
                  .arg(result.added)
                  .arg(result.known)
                  .arg(result.conflicts)
                  .arg(result.refused);
    return true;
}

using Writer = std::function<bool(QIODevice &out, QString &error)>;

bool exportCsv(const QString &path, const Writer &write, QString &error)
{
    // An empty path means the option was not given; returning true lets the && chain in
    // runArchiveCommand go on to the next export.
    if (path.isEmpty())
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    QString writeError;
    const bool written = write(out, writeError);
    // commit runs only after the writer succeeded. Without a commit, QSaveFile leaves any existing
    // file at path as it was. The writer's own message is preferred, and the device's error string
    // is used only when the writer left none.
    if (!written || !out.commit()) {
        error = QStringLiteral("cannot write %1: %2")
                    .arg(path, writeError.isEmpty() ? out.errorString() : writeError);
        return false;
    }
    return true;
}

} // namespace

bool runArchiveCommand(const ArchiveCommand &command, QString &report, QString &error)
{
    // The writable archive lives only inside this block, so it is destroyed before the read-only
    // archive below opens the same file.
    if (!command.imports.isEmpty()) {
        ArchiveOptions options;
        // A file named on the command line is never moved: the user sees why it cannot be used.
        options.moveAsideUnusable = false;
        DrawArchive archive(options);
        if (!archive.open(command.archive)) {
            error = archive.errorText();
            return false;
        }
        for (const QString &path : command.imports) {
            if (!importFile(archive, path, report, error))
                return false;
        }
    }
    // An import-only command ends here, so the archive is not opened a second time.
    if (!command.writes())
        return true;
    ArchiveOptions options;
    // Exports only read, so the archive is opened read-only even when imports just wrote to it.
    options.readOnly = true;
    DrawArchive archive(options);
    if (!archive.open(command.archive)) {
        error = archive.errorText();
        return false;
    }
    // Exports run in the fixed order draws, record, trends, figures. The && stops at the first one
    // that fails, so later files are not written, and error holds only that failure's message.
    return exportCsv(
               command.drawsCsv,
               [&](QIODevice &out, QString &failure) {
                   return ArchiveCsv::writeDraws(archive, out, failure);
               },
               error)
        && exportCsv(
            command.recordCsv,
            [&](QIODevice &out, QString &failure) { return ArchiveCsv::writeRecord(archive, out, failure); },
            error)
        && exportCsv(
            command.trendsCsv,
            [&](QIODevice &out, QString &failure) {
                // trendDraws 0 stands for all archived draws; main sets it only together with
                // --export-trends.
                return ArchiveCsv::writeTrends(archive, command.trendDraws, out, failure);
            },
            error)
        && exportCsv(
            command.figuresCsv,
            [&](QIODevice &out, QString &failure) { return ArchiveCsv::writeFigures(archive, out, failure); },
            error);
}

} // namespace marovane
