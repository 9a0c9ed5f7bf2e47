// marovane-plan: replays a draw history through a plan, as the client does at start-up, and prints the
// plan edit box's text. Lets a user try any plan name without the window.

#include "HistoryFile.h"
#include "PlanReplay.h"
#include "ServiceHistory.h"
#include "plan/PlanBoard.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace marovane;

namespace {

constexpr int badUsage = 2;
constexpr int serviceFailure = 2;

const char helpText[]
    = "Usage: marovane-plan --plan NAME [--title TITLE] [--periods N] [--target-rate R] [--uptime MS] "
      "(HISTORY_FILE | --service URL)\n"
      "\n"
      "Replays a draw history through a plan, as the client does at start-up, and prints the plan text\n"
      "with its statistics line.\n"
      "\n"
      "  --plan NAME        plan name, such as 前5独胆, 冠军5胆, 前3名5*5*5注, 3号车位置, 冠军单双, "
      "冠亚和值大小\n"
      "  --title TITLE      title the plan is shown under (default: NAME)\n"
      "  --periods N        issues one forecast covers, 1 or more (default: 3)\n"
      "  --target-rate R    percentage (0 to 100) that steers the rebuilt forecasts (default: 80)\n"
      "  --uptime MS        read the system uptime as MS milliseconds, for reproducible output\n"
      "                     (default: the real uptime)\n"
      "  --service URL      take the 50 newest draws from the plan service whose \"init\" call answers\n"
      "                     at URL (for example http://127.0.0.1:19300/appinit.php) instead of a file\n"
      "  -h, --help         show this help\n"
      "\n"
      "HISTORY_FILE is UTF-8 text, one draw per line, newest first, fields separated by \"|+|\":\n"
      "record id, issue, draw time, numbers (ten, separated by \",\"), seed. Blank lines are ignored;\n"
      "the 50 newest draws are used.\n"
      "\n"
      "Exit status: 0 on success, 2 on a bad option, an unreadable history, a service that fails (its\n"
      "message goes to standard error) or a plan name no rule accepts.\n";

static_assert(PlanBoard::replayDepth == 50, "the help text names the number of draws replayed");

// Every reading of the uptime gives the same value; the time of day stays real.
class FixedUptimeClock final : public Clock
{
public:
    explicit FixedUptimeClock(qint32 uptimeMs)
        : ms(uptimeMs)
    {
    }
    qint64 now() const override { return SystemClock::instance().now(); }
    qint32 uptime() const override { return ms; }

private:
    qint32 ms;
};

int fail(const QString &message)
{
    std::fprintf(
        stderr, "marovane-plan: %s\nTry 'marovane-plan --help'.\n", message.toLocal8Bit().constData());
    return badUsage;
}

void writeStdout(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY); // the line ends are written as they are
#endif
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<qint32> wholeOption(const QString &text, qint32 low, qint32 high)
{
    bool ok = false;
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
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, plan, title, periods, targetRate, uptime, service});
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        writeStdout(QByteArray(helpText));
        return 0;
    }

    PlanSetup settings;
    if (!parser.isSet(plan))
        return fail(QStringLiteral("--plan NAME is required"));
    settings.planName = parser.value(plan);
    settings.title = parser.isSet(title) ? parser.value(title) : settings.planName;
    if (parser.isSet(periods)) {
        const auto value = wholeOption(parser.value(periods), 1, std::numeric_limits<qint32>::max());
        if (!value)
            return fail(QStringLiteral("--periods takes a whole number of 1 or more, not '%1'")
                            .arg(parser.value(periods)));
        settings.periods = *value;
    }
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
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return serviceFailure;
        }
    } else {
        if (files.size() != 1)
            return fail(files.isEmpty() ? QStringLiteral("HISTORY_FILE is missing")
                                        : QStringLiteral("only one HISTORY_FILE can be given"));
        if (!readHistoryFile(files.first(), recentDraws, error))
            return fail(QStringLiteral("cannot read %1: %2").arg(files.first(), error));
    }

    QString boxText;
    if (!replayPlan(settings, recentDraws, clock, boxText))
        return fail(QStringLiteral("no rule accepts the plan name '%1'").arg(settings.planName));

    boxText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    writeStdout(boxText.toUtf8() + '\n');
    return 0;
}
