// Draws imported into the archive: history texts (the plan tool's file) or CSV files, one after
// another into one archive in memory. Input: the files cut at "\n~~~\n". Every offered draw is
// counted once, nothing is archived that was not offered as a draw, the gaps are exactly the issues
// missing between the archived ones, and the archive written as CSV reads back into the same draws.

#include "FuzzSupport.h"

#include "HistoryFile.h"
#include "archive/ArchiveCsv.h"
#include "archive/DrawArchive.h"

#include <QBuffer>
#include <QHash>

using namespace marovane;

namespace {

QList<ArchivedDraw> everyDraw(DrawArchive &archive)
{
    QList<ArchivedDraw> draws;
    archive.forEachDraw([&](const ArchivedDraw &draw) {
        draws.append(draw);
        return true;
    });
    return draws;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    DrawArchive archive;
    MAROVANE_FUZZ_CHECK(archive.open(QStringLiteral(":memory:")), input);
    QHash<qint64, QString> offered; // issue -> numbers first offered as a draw
    for (const QByteArray &file : fuzz::pieces(data, size)) {
        QList<ArchivedDraw> draws;
        QString error;
        const bool csv = file.startsWith("\xEF\xBB\xBF")
            || file.left(file.indexOf('\n')).contains("\xE6\x9C\x9F\xE5\x8F\xB7");
        if (csv) {
            if (!ArchiveCsv::readDraws(file, draws, error))
                continue;
        } else {
            TextTable table;
            if (!parseHistoryText(file, table, error))
                continue;
            for (int r = 1; r <= table.rows; ++r)
                draws.append({table.cell(r, 2), table.cell(r, 1), table.cell(r, 3), std::nullopt,
                    table.cell(r, 4), 0});
        }
        const AddResult result = archive.addDraws(draws, 1);
        MAROVANE_FUZZ_CHECK(result.written, input);
        MAROVANE_FUZZ_CHECK(
            result.added + result.known + result.conflicts + result.refused == draws.size(), input);
        for (const ArchivedDraw &draw : std::as_const(draws)) {
            const std::optional<qint64> issue = ArchivedDraw::issueNumber(draw.issue);
            if (issue && !ArchivedDraw::packNumbers(draw.numbers).isEmpty() && !offered.contains(*issue))
                offered.insert(*issue, draw.numbers);
        }
    }

    const QList<ArchivedDraw> archived = everyDraw(archive);
    MAROVANE_FUZZ_CHECK(archived.size() == offered.size() && archive.drawCount() == archived.size(), input);
    qint64 missing = 0;
    for (qsizetype i = 0; i < archived.size(); ++i) {
        const qint64 issue = *ArchivedDraw::issueNumber(archived.at(i).issue);
        // The numbers first offered for an issue stay.
        MAROVANE_FUZZ_CHECK(offered.value(issue) == archived.at(i).numbers, input);
        if (i > 0) {
            const qint64 before = *ArchivedDraw::issueNumber(archived.at(i - 1).issue);
            MAROVANE_FUZZ_CHECK(issue > before, input);
            missing += issue - before - 1;
        }
    }
    qint64 inGaps = 0;
    for (const IssueGap &gap : archive.gaps()) {
        MAROVANE_FUZZ_CHECK(gap.length() > 0, input);
        MAROVANE_FUZZ_CHECK(archive.drawCount({gap.firstIssue - 1, 1, {}, {}}) >= 0, input);
        inGaps += gap.length();
    }
    MAROVANE_FUZZ_CHECK(inGaps == missing, input);

    // Written as CSV and read back: the same draws.
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QString error;
    MAROVANE_FUZZ_CHECK(ArchiveCsv::writeDraws(archive, csv, error), input);
    QList<ArchivedDraw> read;
    MAROVANE_FUZZ_CHECK(ArchiveCsv::readDraws(csv.data(), read, error), input + "\n" + error.toUtf8());
    DrawArchive copy;
    MAROVANE_FUZZ_CHECK(copy.open(QStringLiteral(":memory:")), input);
    MAROVANE_FUZZ_CHECK(copy.addDraws(read, 1).added == archived.size(), input);
    MAROVANE_FUZZ_CHECK(everyDraw(copy) == archived, input);
    return 0;
}
