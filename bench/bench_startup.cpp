// Start-up benchmark: the client against a bare Qt WebEngine window of the same size, both run
// alternately against one local service in the same run, several rounds. Each figure is the
// median over the rounds:
//   - ms from spawning the process to its main window first exposed ("window shown"),
//   - ms from spawning the process to the service page loaded ("page loaded"),
//   - PSS of the whole process tree (WebEngine's helper processes included) after a few seconds,
//   - CPU of the tree while idle, % of one core, over the following seconds.
// The times are taken by this program's own clock when the marks arrive on the child's stderr.
// When any start fails (a warm-up too), the benchmark prints why and no figure, and exits with 1:
// medians over the starts that worked would stand for a program that does not.
//
// Run it on a display (xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_startup); as
// root with QTWEBENGINE_DISABLE_SANDBOX=1. The service listens on 127.0.0.1:19200, the client's
// local fallback address, which must be free. --help lists the options.

#include "ProcessTree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Options
{
    int rounds = 3;
    int warmups = 1;
    int settleMs = 8000;
    int idleSeconds = 30;
    quint16 port = 19200;
    // Host of the client's first address (port 19300). Nothing listens there, so the client falls
    // back to the service at 127.0.0.1:19200, as it does beside a local service; and no other
    // service on 127.0.0.1:19300 takes part in the measurement.
    QString firstHost = QStringLiteral("127.0.0.2");
    QString client = QStringLiteral(MAROVANE_CLIENT_PATH);
    QString bare = QStringLiteral(MAROVANE_BARE_PATH);
    QString service = QStringLiteral(MAROVANE_SERVICE_PATH);
    QString compare; // another client program measured alongside
    bool verbose = false;
};

struct Run
{
    double shownMs = -1;
    double loadedMs = -1;
    double shownCpuMs = -1; // CPU time of the process tree when the window was shown
    double pssMb = -1;
    double idleCpu = -1;
    QStringList marks; // every line of the child's log, with its arrival time
};

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Lets the event loop run for `ms` milliseconds (the child's stderr keeps being read meanwhile).
void runFor(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// One start of a program. `measure` false: only the two marks are waited for (warm-up).
std::optional<Run> runOnce(const QString &program, const QStringList &arguments, const QString &folder,
    const QProcessEnvironment &environment, const Options &options, bool measure)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());

    Run run;
    QEventLoop marksSeen;
    QByteArray pending;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
        const double at = clock.nsecsElapsed() / 1e6;
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            run.marks.append(QStringLiteral("%1 ms  %2").arg(at, 7, 'f', 1).arg(QString::fromUtf8(line)));
            if (run.shownMs < 0 && line.contains("window shown")) {
                run.shownMs = at;
                run.shownCpuMs
                    = ProcessTree::cpuTicks(process.processId()) * 1000.0 / ProcessTree::ticksPerSecond();
            }
            if (run.loadedMs < 0 && line.contains("page loaded"))
                run.loadedMs = at;
        }
        if (run.shownMs >= 0 && run.loadedMs >= 0)
            marksSeen.quit();
    });
    QObject::connect(&process, &QProcess::finished, &marksSeen, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &marksSeen, &QEventLoop::quit);

    clock.start();
    process.start();
    if (!process.waitForStarted(10000)) {
        say(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
        return std::nullopt;
    }
    deadline.start(30000);
    marksSeen.exec();
    const qint64 pid = process.processId();
    bool complete = run.shownMs >= 0 && run.loadedMs >= 0 && process.state() == QProcess::Running;
    if (complete && measure) {
        runFor(options.settleMs - int(clock.elapsed()));
        run.pssMb = ProcessTree::pssBytes(pid) / (1024.0 * 1024.0);
        const qint64 before = ProcessTree::cpuTicks(pid);
        QElapsedTimer idle;
        idle.start();
        runFor(options.idleSeconds * 1000);
        const double ticks = double(ProcessTree::cpuTicks(pid) - before);
        run.idleCpu = 100.0 * ticks / double(ProcessTree::ticksPerSecond()) / (idle.elapsed() / 1000.0);
        complete = process.state() == QProcess::Running;
    }
    if (process.state() == QProcess::Running) {
        ProcessTree::terminate(pid);
        process.waitForFinished(5000);
    }
    if (!complete) {
        say(QStringLiteral("%1 did not reach both marks while running; its log:").arg(program));
        for (const QString &mark : std::as_const(run.marks))
            say(QStringLiteral("    ") + mark);
        return std::nullopt;
    }
    return run;
}

// Of one figure over the rounds, at least one.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("—");
}

bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(500);
}

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Start-up of the client against a bare Qt WebEngine window, same run, medians over rounds."));
    parser.addHelpOption();
    const QCommandLineOption rounds(
        QStringLiteral("rounds"), QStringLiteral("Measured rounds (3)."), QStringLiteral("N"));
    const QCommandLineOption warmups(QStringLiteral("warmups"),
        QStringLiteral("Unmeasured starts of each first (1)."), QStringLiteral("N"));
    const QCommandLineOption settle(QStringLiteral("settle"),
        QStringLiteral("Seconds from spawn to the PSS reading (8)."), QStringLiteral("S"));
    const QCommandLineOption idle(
        QStringLiteral("idle"), QStringLiteral("Seconds of idle CPU measurement (30)."), QStringLiteral("S"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port of the local service (19200, the client's fallback)."), QStringLiteral("PORT"));
    const QCommandLineOption client(
        QStringLiteral("client"), QStringLiteral("The client program."), QStringLiteral("PATH"));
    const QCommandLineOption bare(
        QStringLiteral("bare"), QStringLiteral("The bare window program."), QStringLiteral("PATH"));
    const QCommandLineOption service(
        QStringLiteral("service"), QStringLiteral("The service program."), QStringLiteral("PATH"));
    const QCommandLineOption firstHost(QStringLiteral("first-host"),
        QStringLiteral("Host of the client's first address, written to its settings file (127.0.0.2)."),
        QStringLiteral("HOST"));
    const QCommandLineOption compare(QStringLiteral("compare"),
        QStringLiteral("Another client program (an earlier build) measured in the same rounds."),
        QStringLiteral("PATH"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Print every log line of every start with its time."));
    parser.addOptions(
        {rounds, warmups, settle, idle, port, client, bare, service, firstHost, compare, verbose});
    parser.process(app);
    const auto number = [&](const QCommandLineOption &option, int fallback, int least) {
        bool ok = true;
        const int value = parser.isSet(option) ? parser.value(option).toInt(&ok) : fallback;
        if (!ok || value < least) {
            say(QStringLiteral("--%1: a whole number of at least %2 is needed")
                    .arg(option.names().first())
                    .arg(least));
            return -1;
        }
        return value;
    };
    options.rounds = number(rounds, options.rounds, 1);
    options.warmups = number(warmups, options.warmups, 0);
    options.settleMs = number(settle, options.settleMs / 1000, 0) * 1000;
    options.idleSeconds = number(idle, options.idleSeconds, 1);
    const int portNumber = number(port, options.port, 1);
    if (options.rounds < 0 || options.warmups < 0 || options.settleMs < 0 || options.idleSeconds < 0
        || portNumber < 0 || portNumber > 65535)
        return false;
    options.port = quint16(portNumber);
    if (parser.isSet(client))
        options.client = parser.value(client);
    if (parser.isSet(bare))
        options.bare = parser.value(bare);
    if (parser.isSet(service))
        options.service = parser.value(service);
    options.compare = parser.value(compare);
    if (parser.isSet(firstHost))
        options.firstHost = parser.value(firstHost);
    options.verbose = parser.isSet(verbose);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app, options))
        return 2;
    if (portAnswers(options.port)) {
        say(QStringLiteral("port %1 is in use; stop what listens there first").arg(options.port));
        return 1;
    }

    QTemporaryDir work;
    if (!work.isValid()) {
        say(QStringLiteral("no temporary folder"));
        return 1;
    }
    QProcess service;
    service.setProgram(options.service);
    service.setArguments({QStringLiteral("--port"), QString::number(options.port), QStringLiteral("--db"),
        work.filePath(QStringLiteral("draws.sqlite")), QStringLiteral("--interval"), QStringLiteral("60")});
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start();
    const QDeadlineTimer serviceDeadline(20000);
    while (!portAnswers(options.port) && !serviceDeadline.hasExpired()
        && service.state() != QProcess::NotRunning)
        service.waitForReadyRead(100);
    if (!portAnswers(options.port)) {
        say(QStringLiteral("the service did not start: %1").arg(QString::fromLocal8Bit(service.readAll())));
        return 1;
    }
    const QString page = QStringLiteral("http://127.0.0.1:%1/page").arg(options.port);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment clientEnvironment = environment;
    clientEnvironment.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("marovane.startup=true;qt.webenginecontext=false"));
    const QString clientFolder = work.filePath(QStringLiteral("client"));
    QDir().mkpath(clientFolder);
    QFile settings(QDir(clientFolder).filePath(QStringLiteral("配置.ini")));
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write("[Protocol]\r\nbootstrapHost=" + options.firstHost.toLatin1() + "\r\n") < 0) {
        say(QStringLiteral("cannot write the client's settings file"));
        return 1;
    }
    settings.close();

    struct Subject
    {
        QString name;
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        QList<Run> runs;
    };
    Subject bare {QStringLiteral("bare"), options.bare, {page}, environment, {}};
    Subject client {QStringLiteral("client"), options.client, {}, clientEnvironment, {}};

    say(QStringLiteral("start-up benchmark: %1 rounds, service %2, load average %3 (%4 cores)")
            .arg(options.rounds)
            .arg(page)
            .arg(loadAverage())
            .arg(QThread::idealThreadCount()));
    // Another build of the client, measured in the same rounds (an earlier one, to compare).
    Subject other {QStringLiteral("other"), options.compare, {}, clientEnvironment, {}};
    QList<Subject *> subjects {&bare, &client};
    if (!options.compare.isEmpty())
        subjects.append(&other);

    // A failed start ends the benchmark: no figure is printed for a program that did not run.
    const auto failed = [&](const Subject &subject, const QString &which) {
        say(QStringLiteral("no figures: the %1 of %2 failed").arg(which, subject.name));
        service.terminate();
        service.waitForFinished(5000);
        return 1;
    };
    for (int w = 0; w < options.warmups; ++w) {
        for (Subject *subject : subjects) {
            if (!runOnce(
                    subject->program, subject->arguments, clientFolder, subject->environment, options, false))
                return failed(*subject, QStringLiteral("warm-up start"));
        }
    }
    // Each round's figures, printed with the medians once every start has worked.
    QStringList rounds;
    for (int round = 1; round <= options.rounds; ++round) {
        // Rotate which goes first, so none always finds the caches as another left them.
        QList<Subject *> order = subjects;
        std::rotate(order.begin(), order.begin() + (round - 1) % order.size(), order.end());
        for (Subject *subject : order) {
            const std::optional<Run> run = runOnce(
                subject->program, subject->arguments, clientFolder, subject->environment, options, true);
            if (!run)
                return failed(*subject, QStringLiteral("start in round %1").arg(round));
            subject->runs.append(*run);
            say(QStringLiteral("round %1 %2: measured").arg(round).arg(subject->name, -6));
            rounds << QStringLiteral(
                "round %1 %2: window shown %3 ms (CPU %7 ms), page loaded %4 ms, PSS %5 MB, idle CPU %6 %")
                          .arg(round)
                          .arg(subject->name, -6)
                          .arg(run->shownMs, 0, 'f', 0)
                          .arg(run->loadedMs, 0, 'f', 0)
                          .arg(run->pssMb, 0, 'f', 1)
                          .arg(run->idleCpu, 0, 'f', 2)
                          .arg(run->shownCpuMs, 0, 'f', 0);
            if (options.verbose)
                for (const QString &mark : run->marks)
                    rounds << QStringLiteral("    ") + mark;
        }
    }

    const auto figure = [](const Subject &subject, double Run::*field) {
        QList<double> values;
        for (const Run &run : subject.runs)
            values.append(run.*field);
        return median(values);
    };
    QList<Subject *> clients {&client};
    QString head = QStringLiteral("| figure | bare WebEngine window | client | ratio |");
    if (!options.compare.isEmpty()) {
        clients.append(&other);
        head += QStringLiteral(" other client | ratio |");
    }
    // One row: the bare window's figure, then each client's with its ratio to it.
    const auto row
        = [&](const QString &name, double bareValue, double Run::*field, int decimals, bool ratios) {
              QString text = QStringLiteral("| %1 | %2 |").arg(name).arg(bareValue, 0, 'f', decimals);
              for (const Subject *subject : clients) {
                  const double value = figure(*subject, field);
                  text += QStringLiteral(" %1 | %2 |")
                              .arg(value, 0, 'f', decimals)
                              .arg(ratios ? ratio(value, bareValue) : QStringLiteral("—"));
              }
              say(text);
          };

    say(QString());
    for (const QString &line : std::as_const(rounds))
        say(line);
    say(QString());
    say(QStringLiteral("medians of %1 rounds (load average now %2)").arg(options.rounds).arg(loadAverage()));
    say(head);
    // Like against like first: the page loaded against the page loaded, the window shown against the
    // bare window shown.
    row(QStringLiteral("ms to the service page loaded"), figure(bare, &Run::loadedMs), &Run::loadedMs, 0,
        true);
    row(QStringLiteral("ms to the window first shown"), figure(bare, &Run::shownMs), &Run::shownMs, 0, true);
    row(QStringLiteral("CPU ms of the process tree until the window is shown"),
        figure(bare, &Run::shownCpuMs), &Run::shownCpuMs, 0, true);
    row(QStringLiteral("PSS of the process tree after %1 s, MB").arg(options.settleMs / 1000),
        figure(bare, &Run::pssMb), &Run::pssMb, 0, true);
    row(QStringLiteral("CPU of the tree while idle (%1 s), % of one core").arg(options.idleSeconds),
        figure(bare, &Run::idleCpu), &Run::idleCpu, 2, false);
    // Two different marks, not a like-for-like comparison: the client shows its main window once its
    // draws are in, the bare window before its page has loaded.
    row(QStringLiteral("cross: client's main window shown against the bare window's page loaded, ms"),
        figure(bare, &Run::loadedMs), &Run::shownMs, 0, true);

    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
