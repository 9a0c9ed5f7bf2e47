// The live record decided by the archived draws. Input, cut at "\n~~~\n": the forecasts shown, one
// per line "plan|first issue|last issue|forecast"; then draws as history texts, each piece archived
// and the record decided as while the client runs, then once more as at the next start. Every
// decision must be the one a plain walk over the covered issues gives, with the plan's own rule, and
// a decided forecast never changes.

#include "FuzzSupport.h"

#include "HistoryFile.h"
#include "archive/DrawArchive.h"
#include "plan/ForecastCheck.h"

#include <QHash>

#include <limits>

using namespace marovane;

namespace {

ForecastCheck &check()
{
    static ForecastCheck judge;
    return judge;
}

std::optional<bool> judge(const QString &plan, const QStringList &numbers, const QString &forecast)
{
    return check().isHit(plan, numbers, forecast);
}

// What the record must say of one forecast, found the plain way over the archived draws.
ForecastOutcome expected(
    const RecordRow &row, const QHash<qint64, QString> &drawn, qint64 newest, bool final, qint64 &at)
{
    for (qint64 issue = row.shown.firstIssue; issue <= row.shown.lastIssue; ++issue) {
        at = issue;
        if (!drawn.contains(issue))
            return final && issue < newest ? ForecastOutcome::undecided : ForecastOutcome::open;
        const std::optional<bool> hit
            = judge(row.shown.plan, drawn.value(issue).split(u','), row.shown.forecast);
        if (!hit)
            return final ? ForecastOutcome::undecided : ForecastOutcome::open;
        if (*hit)
            return ForecastOutcome::hit;
    }
    return ForecastOutcome::missed;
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
    const QList<QByteArray> pieces = fuzz::pieces(data, size);
    DrawArchive archive;
    MAROVANE_FUZZ_CHECK(archive.open(QStringLiteral(":memory:")), input);

    QList<ShownForecast> shown;
    for (const QByteArray &line : pieces.first().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QStringLiteral("|"));
        if (fields.size() != 4)
            continue;
        // Spans stay short, as plans make them.
        const qint64 first = fields.at(1).toLongLong();
        const qint64 last = qMin(
            fields.at(2).toLongLong(), first > std::numeric_limits<qint64>::max() - 10 ? first : first + 10);
        shown.append({fields.at(0), qint32(qMax<qint64>(1, last - first + 1)), fields.at(3), first, last, 1});
    }
    MAROVANE_FUZZ_CHECK(archive.recordForecasts(shown) >= 0, input);

    QHash<qint64, QString> drawn;
    QList<RecordRow> before = archive.recordRows();
    for (qsizetype p = 1; p <= pieces.size(); ++p) {
        const bool final = p == pieces.size();
        if (!final) {
            TextTable table;
            QString error;
            if (!parseHistoryText(pieces.at(p), table, error))
                continue;
            archive.importTable(table, 1);
            for (int r = 1; r <= table.rows; ++r) {
                const std::optional<qint64> issue = ArchivedDraw::issueNumber(table.cell(r, 2));
                if (issue && !ArchivedDraw::packNumbers(table.cell(r, 4)).isEmpty()
                    && !drawn.contains(*issue))
                    drawn.insert(*issue, table.cell(r, 4));
            }
        }
        MAROVANE_FUZZ_CHECK(
            archive.resolveForecasts(&judge, final ? DrawArchive::Pass::final : DrawArchive::Pass::live) >= 0,
            input);
        const qint64 newest = archive.newestIssue().value_or(std::numeric_limits<qint64>::min());
        const QList<RecordRow> rows = archive.recordRows();
        MAROVANE_FUZZ_CHECK(rows.size() == before.size(), input);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const RecordRow &row = rows.at(i);
            // A decided forecast stays as it was decided.
            if (before.at(i).outcome != ForecastOutcome::open) {
                MAROVANE_FUZZ_CHECK(row == before.at(i), input);
                continue;
            }
            qint64 at = 0;
            const ForecastOutcome outcome = expected(row, drawn, newest, final, at);
            MAROVANE_FUZZ_CHECK(row.outcome == outcome, input);
            if (outcome != ForecastOutcome::open)
                MAROVANE_FUZZ_CHECK(row.outcomeIssue == at, input);
        }
        before = rows;
    }
    return 0;
}
