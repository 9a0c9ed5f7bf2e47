// Service benchmark: N concurrent clients (1, 8 and 32 by default), each on its own keep-alive
// connection, make full calls against marovane-service: the key exchange, then "select_draw" of
// 50 draws, through the client's own protocol code (ServiceClient, RpcChannel). In the same run a
// bare Qt HttpServer that answers every POST with one fixed body is driven by the same clients
// with one POST per call. Printed per N: calls per second, p99 latency, and the service's round
// trips per second (two per call) against the bare server's. A failed call, or a server that ends,
// ends the benchmark with 1 and no figure: a rate of calls that failed measures nothing.
//
//   bench_service [--seconds S] [--clients 1,8,32] [--service PATH]
//   bench_service --bare-server      (the bare server; started by the benchmark itself)

#include "KeepAliveTransport.h"
#include "ProcessTree.h"
#include "ReadyTask.h"
#include "common/Clock.h"
#include "common/TextTable.h"
#include "service/HttpTransport.h"
#include "service/ProtocolConfig.h"
#include "service/ServiceClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace marovane;

namespace {

// Flushes after every line so each one shows up at once even when standard output is a pipe or a
// file, where it would otherwise wait in a buffer.
void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Results of one measurement from drive: calls counts only the calls that succeeded, failures the
// ones that failed, and seconds is the wall time actually measured, not the time asked for.
struct Figures
{
    qint64 calls = 0;
    qint64 failures = 0;
    int reconnects = 0;
    double seconds = 0;
    double p99Ms = 0;
    double serverCpuMs = 0; // CPU time of the server process over the measurement
    double clientCpuMs = 0; // CPU time of this process alone (the clients), without the servers it started
    // Zero when no time was measured, so an empty run gives 0 instead of dividing by zero.
    double perSecond() const { return seconds > 0 ? calls / seconds : 0; }
    // Turns milliseconds of CPU into microseconds per successful call; for example 250 ms over
    // 10000 calls gives 25 µs per call. Zero when no call succeeded.
    double microsecondsPerCall(double cpuMs) const { return calls > 0 ? cpuMs * 1000 / calls : 0; }
};

// `clients` threads making calls for `seconds`; `makeCall` builds one thread's call, which returns
// false on a failed call.
// CPU time of a server process (and anything it starts).
double cpuMs(qint64 pid)
{
    // Ticks divided by ticks per second give seconds, then times 1000 gives milliseconds; at 100
    // ticks per second, 250 ticks come to 2500 ms.
    return ProcessTree::cpuTicks(pid) * 1000.0 / ProcessTree::ticksPerSecond();
}

// CPU time of this process alone, every thread: the clients. The servers are this process's
// children, so the tree's figure would count their work as the clients'.
double ownCpuMs()
{
    timespec now {};
    // CLOCK_PROCESS_CPUTIME_ID counts CPU time of every thread of this process but none of its
    // children's.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds are joined into milliseconds; 2 s and 500000000 ns give 2500 ms.
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Starts one thread per client, each with its own KeepAliveTransport and its own call built by
// makeCall. It waits until all are ready, lets them call in a loop for the given seconds, then
// gathers latencies, failures, reconnections and CPU times. Building the call, which for the
// service includes initialize, happens before timing starts.
template<typename MakeCall> Figures drive(qint64 serverPid, int clients, double seconds, MakeCall makeCall)
{
    // One latency list per thread, indexed by client number, so threads append without a lock; the
    // lists are merged only after every thread has been joined.
    std::vector<std::vector<qint64>> latencies(static_cast<size_t>(clients));
    std::atomic<qint64> failures {0};
    std::atomic<int> reconnects {0};
    std::atomic<int> ready {0};
    std::atomic<bool> go {false};
    std::atomic<bool> stop {false};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        // The lambda captures drive's locals by reference, which holds because every thread is
        // waited on before drive returns.
        threads.emplace_back(QThread::create([&, c] {
            KeepAliveTransport transport;
            auto call = makeCall(transport);
            // Counted only after the call is built, so timing begins once the connections are set
            // up.
            ++ready;
            // Yields in a loop instead of sleeping, so the threads start calling as close together
            // as possible once go is set.
            while (!go)
                QThread::yieldCurrentThread();
            QElapsedTimer clock;
            while (!stop) {
                // Restarted for each call, so a latency covers one call only; a failed call is
                // counted but its time is dropped.
                clock.start();
                if (call())
                    latencies[size_t(c)].push_back(clock.nsecsElapsed());
                else
                    ++failures;
            }
            // The transport lives on this thread's stack, so its reconnection count is added
            // before it goes out of scope.
            reconnects += transport.reconnects;
        }));
        threads.back()->start();
    }
    // Waits at most 30 seconds for the threads; if some are still not ready, the measurement
    // starts anyway.
    const QDeadlineTimer setup(30000);
    while (ready < clients && !setup.hasExpired())
        QThread::msleep(5);
    // CPU figures are read just before go, so setup work is left out; their differences after the
    // join give the CPU of the measurement alone.
    const double serverBefore = cpuMs(serverPid);
    const double clientBefore = ownCpuMs();
    QElapsedTimer elapsed;
    elapsed.start();
    go = true;
    QThread::msleep(qint64(seconds * 1000));
    // Each thread finishes the call it is in, so the run can last a little longer than asked;
    // elapsed is read only after the join, so the time matches the calls counted.
    stop = true;
    for (auto &thread : threads)
        thread->wait();

    Figures figures;
    figures.seconds = elapsed.nsecsElapsed() / 1e9;
    figures.serverCpuMs = cpuMs(serverPid) - serverBefore;
    figures.clientCpuMs = ownCpuMs() - clientBefore;
    std::vector<qint64> all;
    for (const auto &list : latencies)
        all.insert(all.end(), list.begin(), list.end());
    figures.calls = qint64(all.size());
    figures.failures = failures;
    figures.reconnects = reconnects;
    if (!all.empty()) {
        // Index of the 99th percentile. With 1000 latencies it is 990; with 50, 49.5 truncates to
        // 49, the last one.
        const size_t at = std::min(all.size() - 1, size_t(double(all.size()) * 0.99));
        // nth_element puts at that index the value a full sort would put there, without sorting
        // the whole list.
        std::nth_element(all.begin(), all.begin() + qsizetype(at), all.end());
        figures.p99Ms = all[at] / 1e6;
    }
    return figures;
}

// Starts a server program and reads the port it reports on its first line of output.
quint16 startServer(QProcess &process, const QString &program, const QStringList &arguments)
{
    // Standard error is forwarded so the server's errors still show, while standard output stays
    // free for the port line.
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    const QDeadlineTimer deadline(20000);
    static const QRegularExpression portText(QStringLiteral("port (\\d+)"));
    // Waits in 100 ms steps until a whole line is ready, the 20 seconds pass, or the process ends.
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    // Only the first line is read. A line without "port N", or no line at all, gives 0, which main
    // treats as a server that did not start.
    const auto match = portText.match(QString::fromLocal8Bit(process.readLine()));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

int runBareServer()
{
    // Every POST gets the same body, so the bare server's figures hold only the cost of HTTP and
    // the connection.
    static const QByteArray body = QByteArrayLiteral(R"({"errcode":"0","msg":"","data":""})");
    QHttpServer server;
    server.route(QStringLiteral("/"), QHttpServerRequest::Method::Post,
        [] { return QHttpServerResponse("application/json; charset=utf-8", body); });
    // Port 0 lets the system choose a free port, which is then printed in the form startServer
    // looks for.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        return 1;
    std::fprintf(stdout, "bare server on port %u\n", unsigned(port));
    std::fflush(stdout);
    // Runs until the benchmark terminates it in stopServers.
    return QCoreApplication::exec();
}

QString loadAverage()
{
    // The first three fields of /proc/loadavg are the 1, 5 and 15 minute load averages; "?" when
    // the file cannot be opened.
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("?");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Calls per second of marovane-service against a bare Qt HttpServer."));
    parser.addHelpOption();
    const QCommandLineOption bareMode(QStringLiteral("bare-server"), QStringLiteral("Run the bare server."));
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Seconds per measurement (5)."), QStringLiteral("S"));
    const QCommandLineOption clientsOption(QStringLiteral("clients"),
        QStringLiteral("Concurrent client counts (1,8,32)."), QStringLiteral("LIST"));
    const QCommandLineOption serviceOption(
        QStringLiteral("service"), QStringLiteral("The service program."), QStringLiteral("PATH"));
    parser.addOptions({bareMode, secondsOption, clientsOption, serviceOption});
    parser.process(app);
    // In this mode the same program is the bare server, started by startServer below with
    // --bare-server.
    if (parser.isSet(bareMode))
        return runBareServer();

    bool ok = true;
    // ok stays true when --seconds is absent. A value that does not parse, is not positive, or
    // exceeds an hour ends the run with code 2.
    const double seconds = parser.isSet(secondsOption) ? parser.value(secondsOption).toDouble(&ok) : 5.0;
    if (!ok || seconds <= 0 || seconds > 3600) {
        say(QStringLiteral("--seconds: a number of seconds is needed"));
        return 2;
    }
    QList<int> clientCounts;
    // An empty --clients value gives 1, 8 and 32. Each item must be a whole number from 1 to 1000,
    // so "1,8,x" ends the run with code 2.
    for (const QString &item : parser.value(clientsOption).isEmpty()
            ? QStringList {"1", "8", "32"}
            : parser.value(clientsOption).split(u',')) {
        const int n = item.toInt(&ok);
        if (!ok || n < 1 || n > 1000) {
            say(QStringLiteral("--clients: whole numbers from 1 to 1000, separated by commas"));
            return 2;
        }
        clientCounts.append(n);
    }
    const QString serviceProgram
        = parser.isSet(serviceOption) ? parser.value(serviceOption) : QStringLiteral(MAROVANE_SERVICE_PATH);

    // Read from the directory of this program; without a valid configuration no call can be made,
    // so the run ends before any server starts.
    const ProtocolConfig config = ProtocolConfig::load(QCoreApplication::applicationDirPath());
    if (!config.isValid()) {
        say(QStringLiteral("protocol configuration: ") + config.errorText());
        return 1;
    }
    // Holds the service's database file, so each run starts from a new file that is removed when
    // work goes out of scope.
    QTemporaryDir work;
    QProcess service;
    QProcess bare;
    const quint16 servicePort = startServer(service, serviceProgram,
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            work.filePath(QStringLiteral("draws.sqlite")), QStringLiteral("--interval"),
            QStringLiteral("60")});
    const quint16 barePort
        = startServer(bare, QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-server")});
    if (servicePort == 0 || barePort == 0) {
        say(QStringLiteral("a server did not start"));
        return 1;
    }
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1/").arg(servicePort);
    const QString bareUrl = QStringLiteral("http://127.0.0.1:%1/").arg(barePort);

    // Builds one thread's call. initialize runs once per thread, before timing; a failure there is
    // only printed and then shows up as failing calls. Each call asks for 50 draws and counts as
    // failed unless 50 rows come back.
    const auto serviceCall = [&](KeepAliveTransport &transport) {
        auto client = std::make_shared<ServiceClient>(transport, config, SystemClock::instance());
        if (!test::resultNow(client->initialize(serviceUrl, ProtocolConfig::applicationId)))
            say(QStringLiteral("init failed: ") + client->lastError());
        return [client] {
            TextTable table;
            return test::resultNow(client->selectDraws(50, table)) && table.rows == 50;
        };
    };
    // One POST on the thread's own transport, counted as a success when any body comes back.
    const auto bareCall = [&](KeepAliveTransport &transport) {
        return [&transport, &bareUrl] {
            return !test::resultNow(transport.post(bareUrl, QByteArrayLiteral("DATA=x"))).isEmpty();
        };
    };

    say(QStringLiteral("service benchmark: %1 s per measurement, load average %2 (%3 cores)")
            .arg(seconds)
            .arg(loadAverage())
            .arg(QThread::idealThreadCount()));
    const auto stopServers = [&] {
        service.terminate();
        bare.terminate();
        service.waitForFinished(5000);
        bare.waitForFinished(5000);
    };
    QStringList rows;
    QStringList cpuLines;
    for (int clients : clientCounts) {
        // Each measurement follows a warm-up of at most one second whose figures are dropped.
        drive(service.processId(), clients, std::min(seconds, 1.0), serviceCall); // warm-up
        const Figures served = drive(service.processId(), clients, seconds, serviceCall);
        drive(bare.processId(), clients, std::min(seconds, 1.0), bareCall);
        const Figures bareFigures = drive(bare.processId(), clients, seconds, bareCall);
        // A failure, no successful call, or a server that has ended stops both servers and returns
        // 1, so no table is printed for any client count.
        if (served.failures || bareFigures.failures || served.calls == 0 || bareFigures.calls == 0
            || service.state() != QProcess::Running || bare.state() != QProcess::Running) {
            say(QStringLiteral("no figures: with %1 clients, %2 of %3 service calls and %4 of %5 bare calls "
                               "failed; service %6, bare server %7")
                    .arg(clients)
                    .arg(served.failures)
                    .arg(served.calls + served.failures)
                    .arg(bareFigures.failures)
                    .arg(bareFigures.calls + bareFigures.failures)
                    .arg(service.state() == QProcess::Running ? QStringLiteral("running")
                                                              : QStringLiteral("ended"))
                    .arg(bare.state() == QProcess::Running ? QStringLiteral("running")
                                                           : QStringLiteral("ended")));
            stopServers();
            return 1;
        }
        // For example, 1000 service calls per second count as 2000 round trips; against 8000 bare
        // round trips per second the ratio is 0.25.
        const double serviceTrips = 2 * served.perSecond();
        rows << (QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                     .arg(clients)
                     .arg(served.perSecond(), 0, 'f', 0)
                     .arg(served.p99Ms, 0, 'f', 2)
                     .arg(serviceTrips, 0, 'f', 0)
                     .arg(bareFigures.perSecond(), 0, 'f', 0)
                     .arg(bareFigures.p99Ms, 0, 'f', 2)
                     .arg(bareFigures.perSecond() > 0 ? serviceTrips / bareFigures.perSecond() : 0, 0, 'f',
                         2));
        say(QStringLiteral("%1 clients: measured").arg(clients));
        // CPU per successful call in whole microseconds, of the server and of the clients, first
        // for the service and then for the bare server.
        cpuLines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                        .arg(clients)
                        .arg(served.microsecondsPerCall(served.serverCpuMs), 0, 'f', 0)
                        .arg(served.microsecondsPerCall(served.clientCpuMs), 0, 'f', 0)
                        .arg(bareFigures.microsecondsPerCall(bareFigures.serverCpuMs), 0, 'f', 0)
                        .arg(bareFigures.microsecondsPerCall(bareFigures.clientCpuMs), 0, 'f', 0);
        // A reconnection line is added only when some transport had to reconnect.
        if (served.reconnects || bareFigures.reconnects)
            cpuLines << QStringLiteral("  (%1 clients) reconnections: service %2, bare %3")
                            .arg(clients)
                            .arg(served.reconnects)
                            .arg(bareFigures.reconnects);
    }
    // Tables are printed only after every client count has been measured, so a later failure
    // leaves no partial table.
    say(QString());
    say(QStringLiteral(
        "| clients | service calls/s | service p99 ms | service round trips/s | bare round trips/s "
        "| bare p99 ms | ratio of round trips/s |"));
    for (const QString &row : std::as_const(rows))
        say(row);
    // Where the time goes: CPU per call of the server process and of the clients (this process).
    say(QString());
    say(QStringLiteral("| clients | service: server CPU µs/call | service: clients CPU µs/call "
                       "| bare: server CPU µs/call | bare: clients CPU µs/call |"));
    for (const QString &line : std::as_const(cpuLines))
        say(line);
    say(QStringLiteral("load average now %1").arg(loadAverage()));
    // Both servers are terminated, with at most 5 seconds of waiting for each.
    stopServers();
    return 0;
}
