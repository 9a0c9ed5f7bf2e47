// marovane-plan: replays a draw history through one plan or several, as the client does at start-up,
// and prints the plan edit box's text of each. Lets a user try any plan name without the window.

#include "ArchiveCommand.h"
#include "HistoryFile.h"
#include "PlanReplay.h"
#include "ServiceHistory.h"
#include "plan/PlanBoard.h"
#include "plan/PlanDescription.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace marovane;

namespace {

// A bad usage and a failing service share exit status 2, as the help text states.
constexpr int badUsage = 2;
constexpr int serviceFailure = 2;

const char helpText[]
    = "Usage: marovane-plan --plan NAME [--plan NAME...] [--title TITLE] [--periods N...] [--target-rate R]\n"
      "                    [--uptime MS] (HISTORY_FILE | --service URL)\n"
      "       marovane-plan --archive FILE [--import-draws IN...] [--export-draws OUT.csv]\n"
      "                    [--export-record OUT.csv] [--export-figures OUT.csv]\n"
      "                    [--export-trends OUT.csv [--last N]]\n"
      "\n"
      "Replays a draw history through a plan, as the client does at start-up, and prints the plan text\n"
      "with its statistics line.\n"
      "\n"
      "  --plan NAME        plan name, such as 前5独胆, 冠军5胆, 前3名5*5*5注, 3号车位置, 冠军单双, "
      "冠亚和值大小;\n"
      "                     given more than once, the plans are followed together in that order, as\n"
      "                     the client follows the plans chosen in its window, and each is printed\n"
      "                     as the window shows it: a line [NAME], the text, an empty line between\n"
      "  --title TITLE      title the plan is shown under (default: NAME; one plan only)\n"
      "  --periods N        issues one forecast covers, 1 or more (default: 3); once for every plan\n"
      "                     or once per plan, in the order of --plan\n"
      "  --target-rate R    percentage (0 to 100) that steers the rebuilt forecasts (default: 80)\n"
      "  --uptime MS        read the system uptime as MS milliseconds, for reproducible output\n"
      "                     (default: the real uptime)\n"
      "  --service URL      take the 50 newest draws from the plan service whose \"init\" call answers\n"
      "                     at URL (for example http://127.0.0.1:19300/appinit.php) instead of a file\n"
      "  --archive FILE     work on the client's draw archive (draws.sqlite in its working folder)\n"
      "                     instead of replaying a plan:\n"
      "  --import-draws IN  add the draws of IN, a HISTORY_FILE or a CSV file as --export-draws\n"
      "                     writes it (or a spreadsheet saves it again), to the archive; a draw\n"
      "                     archived already is kept as it is; may be given more than once\n"
      "  --export-draws OUT.csv   write every archived draw, oldest first, as CSV\n"
      "  --export-record OUT.csv  write the live record, every forecast the window showed before\n"
      "                     its draw with its outcome, as CSV\n"
      "  --export-figures OUT.csv  write the live record's figures per plan: forecasts, hits,\n"
      "                     misses, hit rates (all, newest 20, 50, 100), longest run of misses\n"
      "  --export-trends OUT.csv   write the trend figures: for each place and number how often it\n"
      "                     came, draws since it last came and its longest such run; big/small\n"
      "                     and odd/even per place\n"
      "  --last N           the trend figures over the N newest archived draws (default: all)\n"
      "                     (CSV: UTF-8 with a byte-order mark, the column names in the first row)\n"
      "  -h, --help         show this help\n"
      "\n"
      "HISTORY_FILE is UTF-8 text, one draw per line, newest first, fields separated by \"|+|\":\n"
      "record id, issue, draw time, numbers (ten, separated by \",\"), seed. Blank lines are ignored;\n"
      "the 50 newest draws are used.\n"
      "\n"
      "Exit status: 0 on success, 2 on a bad option, an unreadable history, a service that fails (its\n"
      "message goes to standard error), a plan name no rule accepts or an archive that cannot be used.\n";

// Keeps the "50 newest draws" promised in the help text in step with the depth that is actually
// replayed.
static_assert(PlanBoard::replayDepth == 50, "the help text names the number of draws replayed");

// Every reading of the uptime gives the same value; the time of day stays real.
class FixedUptimeClock final : public Clock
{
public:
    explicit FixedUptimeClock(qint32 uptimeMs)
        : ms(uptimeMs)
    {
    }
    // Only the uptime is pinned; now() still reports the real time of day.
    qint64 now() const override { return SystemClock::instance().now(); }
    qint32 uptime() const override { return ms; }

private:
    qint32 ms;
};

// Prints the message with the usage hint to standard error and returns badUsage, so callers can
// return fail(...) directly from main.
int fail(const QString &message)
{
    std::fprintf(
        stderr, "marovane-plan: %s\nTry 'marovane-plan --help'.\n", message.toLocal8Bit().constData());
    return badUsage;
}

void writeStdout(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // Binary mode stops Windows from turning each "\n" into "\r\n" on output.
    _setmode(_fileno(stdout), _O_BINARY); // the line ends are written as they are
#endif
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<qint32> wholeOption(const QString &text, qint32 low, qint32 high)
{
    bool ok = false;
    // Returns nullopt for text that is not a whole number or falls outside low to high; for
    // example, "0" with low 1, or "3.5", both give nullopt.
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return qint32(value);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption plan(QStringLiteral("plan"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("TITLE"));
    const QCommandLineOption periods(QStringLiteral("periods"), QString(), QStringLiteral("N"));
    const QCommandLineOption targetRate(QStringLiteral("target-rate"), QString(), QStringLiteral("R"));
    const QCommandLineOption uptime(QStringLiteral("uptime"), QString(), QStringLiteral("MS"));
    const QCommandLineOption service(QStringLiteral("service"), QString(), QStringLiteral("URL"));
    const QCommandLineOption archive(QStringLiteral("archive"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption importDraws(QStringLiteral("import-draws"), QString(), QStringLiteral("IN"));
    const QCommandLineOption exportDraws(QStringLiteral("export-draws"), QString(), QStringLiteral("OUT"));
    const QCommandLineOption exportRecord(QStringLiteral("export-record"), QString(), QStringLiteral("OUT"));
    const QCommandLineOption exportFigures(
        QStringLiteral("export-figures"), QString(), QStringLiteral("OUT"));
    const QCommandLineOption exportTrends(QStringLiteral("export-trends"), QString(), QStringLiteral("OUT"));
    const QCommandLineOption last(QStringLiteral("last"), QString(), QStringLiteral("N"));
    QCommandLineParser parser;
    // A single dash works like a double one, so "-plan NAME" reads as "--plan NAME".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, plan, title, periods, targetRate, uptime, service, archive, importDraws,
        exportDraws, exportRecord, exportFigures, exportTrends, last});
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        writeStdout(QByteArray(helpText));
        return 0;
    }

    if (parser.isSet(archive)) {
        // The archive mode accepts none of the replay options and no HISTORY_FILE.
        for (const QCommandLineOption &other : {plan, title, periods, targetRate, uptime, service}) {
            if (parser.isSet(other))
                return fail(QStringLiteral("--%1 does not go with --archive").arg(other.names().first()));
        }
        if (!parser.positionalArguments().isEmpty())
            return fail(
                QStringLiteral("HISTORY_FILE does not go with --archive; import it with --import-draws"));
        // The braces fill ArchiveCommand's fields in declaration order: archive, imports,
        // drawsCsv, recordCsv, trendsCsv, trendDraws, figuresCsv. The 0 is trendDraws, so
        // reordering the struct's fields would misplace these values.
        ArchiveCommand command {parser.value(archive), parser.values(importDraws), parser.value(exportDraws),
            parser.value(exportRecord), parser.value(exportTrends), 0, parser.value(exportFigures)};
        if (parser.isSet(last)) {
            const auto value = wholeOption(parser.value(last), 1, std::numeric_limits<qint32>::max());
            // --last is rejected both when its value is not 1 or more and when no trends file is
            // being written.
            if (!value || !parser.isSet(exportTrends))
                return fail(QStringLiteral("--last takes a whole number of 1 or more, with --export-trends"));
            command.trendDraws = *value;
        }
        if (command.imports.isEmpty() && !command.writes())
            return fail(QStringLiteral("--archive needs --import-draws or an --export- option"));
        QString report;
        QString error;
        const bool done = runArchiveCommand(command, report, error);
        // The report is printed even when the command fails, so the lines of imports that
        // succeeded appear before the error.
        writeStdout(report.toUtf8());
        if (!done) {
            std::fprintf(stderr, "marovane-plan: %s\n", error.toUtf8().constData());
            return badUsage;
        }
        return 0;
    }
    // Outside the archive mode, every option belonging to it is an error rather than silently
    // ignored.
    for (const QCommandLineOption &archiveOnly :
        {importDraws, exportDraws, exportRecord, exportFigures, exportTrends, last}) {
        if (parser.isSet(archiveOnly))
            return fail(QStringLiteral("--%1 goes with --archive FILE").arg(archiveOnly.names().first()));
    }

    PlanSetup settings;
    if (!parser.isSet(plan))
        return fail(QStringLiteral("--plan NAME is required"));
    const QStringList planNames = parser.values(plan);
    if (planNames.size() > 1 && parser.isSet(title))
        return fail(QStringLiteral("--title goes with one --plan only"));
    // A repeated name makes the set smaller than the list; for example, "--plan A --plan A" gives
    // a set of 1 against a list of 2.
    if (planNames.size() != QSet<QString>(planNames.cbegin(), planNames.cend()).size())
        return fail(QStringLiteral("a plan can be followed only once"));
    settings.planName = planNames.first();
    // Only the first plan can take --title; the others are given their names as titles below.
    settings.title = parser.isSet(title) ? parser.value(title) : settings.planName;
    QList<qint32> periodCounts;
    for (const QString &text : parser.values(periods)) {
        const auto value = wholeOption(text, 1, std::numeric_limits<qint32>::max());
        if (!value)
            return fail(QStringLiteral("--periods takes a whole number of 1 or more, not '%1'").arg(text));
        periodCounts.append(*value);
    }
    // Zero --periods values keep PlanSetup's default count. One value is shared by every plan
    // through the copy of settings made below, and one value per --plan is assigned by index. For
    // example, three plans with two values are rejected.
    if (periodCounts.size() > 1 && periodCounts.size() != planNames.size())
        return fail(QStringLiteral("--periods is given once or once per --plan"));
    if (!periodCounts.isEmpty())
        settings.periods = periodCounts.first();
    if (parser.isSet(targetRate)) {
        // The engine takes any whole number; outside 0 to 100 it simply saturates the steering.
        const auto value = wholeOption(
            parser.value(targetRate), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        if (!value)
            return fail(
                QStringLiteral("--target-rate takes a whole number, not '%1'").arg(parser.value(targetRate)));
        settings.targetRate = *value;
    }
    std::optional<FixedUptimeClock> fixedClock;
    if (parser.isSet(uptime)) {
        bool ok = false;
        const qlonglong value = parser.value(uptime).toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("--uptime takes a whole number of milliseconds, not '%1'")
                            .arg(parser.value(uptime)));
        // The uptime is read as a 32-bit signed number that wraps, as the system's does.
        fixedClock.emplace(qint32(quint32(quint64(value))));
    }
    const Clock &clock = fixedClock ? static_cast<const Clock &>(*fixedClock) : SystemClock::instance();

    const QStringList files = parser.positionalArguments();
    TextTable recentDraws;
    QString error;
    if (parser.isSet(service)) {
        if (!files.isEmpty())
            return fail(QStringLiteral("HISTORY_FILE and --service cannot be given together"));
        if (!readServiceHistory(parser.value(service), recentDraws, error)) {
            // A service failure prints the client's message as it is, with neither the program
            // prefix nor the usage hint that fail adds.
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return serviceFailure;
        }
    } else {
        // Without --service exactly one HISTORY_FILE is required, and the message says whether it
        // was missing or given twice.
        if (files.size() != 1)
            return fail(files.isEmpty() ? QStringLiteral("HISTORY_FILE is missing")
                                        : QStringLiteral("only one HISTORY_FILE can be given"));
        if (!readHistoryFile(files.first(), recentDraws, error))
            return fail(QStringLiteral("cannot read %1: %2").arg(files.first(), error));
    }

    QList<PlanSetup> plans;
    for (qsizetype i = 0; i < planNames.size(); ++i) {
        // Each later plan starts as a copy of the first plan's settings, so it shares the first
        // plan's target rate and period count unless a per-plan count replaces the count.
        PlanSetup each = settings;
        if (i > 0) {
            each.planName = each.title = planNames.at(i);
            if (periodCounts.size() > 1)
                each.periods = periodCounts.at(i);
        }
        plans.append(each);
    }
    // Every name is checked before the replay, so the message names the exact plan that no rule
    // accepts.
    for (const PlanSetup &each : plans) {
        if (!PlanDescription::parse(each.planName))
            return fail(QStringLiteral("no rule accepts the plan name '%1'").arg(each.planName));
    }

    QStringList boxTexts;
    if (!replayPlans(plans, recentDraws, clock, boxTexts))
        return fail(QStringLiteral("no rule accepts the plan name '%1'").arg(settings.planName));

    QByteArray out;
    for (qsizetype i = 0; i < boxTexts.size(); ++i) {
        QString text = boxTexts.at(i);
        // The box uses "\r\n", and the output uses "\n". With several plans the output looks like
        // "[A]\ntextA\n\n[B]\ntextB\n"; a single plan gets no [NAME] line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (i > 0)
            out += '\n';
        if (boxTexts.size() > 1)
            out += '[' + planNames.at(i).toUtf8() + "]\n";
        out += text.toUtf8() + '\n';
    }
    writeStdout(out);
    return 0;
}
