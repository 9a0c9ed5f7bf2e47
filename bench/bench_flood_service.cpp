// The local service under a local flood. marovane-service runs as a program of its own, with the
// open-file limit its Debian unit gives it; a real client (the client's own protocol code on a
// kept-alive connection from 127.0.0.1) makes a full call every 250 ms, the key exchange and then
// "select_draw" of 50 draws, first with no flood and then during each flood in turn, all from
// 127.0.0.2 to 127.0.0.9:
//   keys     600 connections making key exchanges, each the next as soon as its answer is in
//   slow     1,100 connections each sending one header line every 5 s, reopened when closed
//   bodies   500 connections posting 1 MB bodies (half with their length announced, half
//            chunked), again as soon as they are answered or closed
// Printed per flood: what the flood achieved, the client's calls (median and slowest), and the
// service's largest resident size, sampled every 50 ms from /proc. The targets: every call answered
// within 1 s, the service under 200 MB. Exit status 0 when both are met, 1 when a target is missed
// (the figures are printed) or when a run failed: a call without an answer, the service ended, a
// flood that could not run (no figure is printed then, only what failed).
//
//   bench_flood_service [--seconds S] [--service PATH] [--nofile N]

#include "KeepAliveTransport.h"
#include "ProcessTree.h"
#include "ReadyTask.h"
#include "TestFiles.h"
#include "common/Clock.h"
#include "common/TextTable.h"
#include "service/ProtocolConfig.h"
#include "service/ServiceClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace marovane;

namespace {

constexpr int floodAddresses = 8; // 127.0.0.2 .. 127.0.0.9
constexpr qint64 targetCallMs = 1000;
constexpr qint64 targetResidentBytes = 200 * 1024 * 1024;

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Many sockets make one flood; each flood is one of three kinds. Runs in a thread of its own, so
// that the client's calls in the main thread wait on the service, not on the flood's own work.
class Flood final : public QObject
{
public:
    enum class Kind { KeyExchanges, SlowHeads, LargeBodies };

    Flood(Kind kind, quint16 port)
        : kind(kind)
        , port(port)
        , ticks(this)
    {
    }

    int size() const
    {
        switch (kind) {
        case Kind::KeyExchanges:
            return 600;
        case Kind::SlowHeads:
            return 1100;
        case Kind::LargeBodies:
            return 500;
        }
        return 0;
    }

    void start()
    {
        peers.resize(size_t(size()));
        for (int i = 0; i < size(); ++i)
            open(i);
        if (kind == Kind::SlowHeads) {
            ticks.setInterval(5000);
            connect(&ticks, &QTimer::timeout, this, &Flood::tick);
            ticks.start();
        }
    }

    void stop()
    {
        stopped = true;
        ticks.stop();
        for (Peer &peer : peers)
            delete peer.socket;
        peers.clear();
    }

    // Counters, read from the main thread.
    std::atomic<qint64> answered {0}; // answers the flood got (key exchanges: with a key)
    std::atomic<qint64> closedByService {0}; // connections the service closed
    std::atomic<qint64> opened {0}; // connections that came up
    std::atomic<qint64> bytesSent {0};
    std::atomic<int> connectedNow {0};
    std::atomic<int> refusedStatus[4] {}; // answers 411, 413, 431, 503

private:
    struct Peer
    {
        QTcpSocket *socket = nullptr;
        QByteArray in;
        qint64 bodyLeft = 0;
        int lines = 0;
        bool up = false; // connected
    };

    static QHostAddress source(int i)
    {
        return QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % floodAddresses));
    }

    void open(int i)
    {
        if (stopped)
            return;
        Peer &peer = peers[size_t(i)];
        delete peer.socket;
        peer = Peer();
        auto *socket = new QTcpSocket(this);
        peer.socket = socket;
        connect(socket, &QTcpSocket::connected, this, [this, i] { connected(i); });
        connect(socket, &QTcpSocket::readyRead, this, [this, i] { received(i); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, i] { drained(i); });
        connect(socket, &QTcpSocket::disconnected, this, [this, i, socket] { closed(i, socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, i, socket] {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                closed(i, socket);
        });
        if (!socket->bind(source(i), 0)) {
            bindFailed = true;
            return;
        }
        socket->connectToHost(QHostAddress::LocalHost, port);
    }

    void send(int i, const QByteArray &bytes)
    {
        peers[size_t(i)].socket->write(bytes);
        bytesSent += bytes.size();
    }

    void connected(int i)
    {
        ++opened;
        ++connectedNow;
        Peer &peer = peers[size_t(i)];
        peer.up = true;
        switch (kind) {
        case Kind::KeyExchanges:
            sendKeyExchange(i);
            break;
        case Kind::SlowHeads:
            send(i, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            break;
        case Kind::LargeBodies:
            peer.bodyLeft = 1024 * 1024;
            if (i % 2 == 0)
                send(i, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1048576\r\n\r\n");
            else
                send(i, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n");
            drained(i);
            break;
        }
    }

    void sendKeyExchange(int i)
    {
        static const QByteArray body = "DATA=GETRAND?1772366410";
        static const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                          "application/x-www-form-urlencoded\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        send(i, request);
    }

    // The body of a large request goes out as the socket takes it, a block at a time.
    void drained(int i)
    {
        Peer &peer = peers[size_t(i)];
        if (kind != Kind::LargeBodies || !peer.socket || peer.bodyLeft <= 0)
            return;
        static const QByteArray block(64 * 1024, 'A');
        if (peer.socket->state() == QAbstractSocket::ConnectedState
            && peer.socket->bytesToWrite() < block.size()) {
            const qint64 size = std::min<qint64>(block.size(), peer.bodyLeft);
            peer.bodyLeft -= size;
            send(i, block.left(size));
        }
    }

    void received(int i)
    {
        Peer &peer = peers[size_t(i)];
        peer.in += peer.socket->readAll();
        // Whole answers: a head with a Content-Length, then that many bytes.
        for (;;) {
            const qsizetype headEnd = peer.in.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            static const QRegularExpression lengthField(
                QStringLiteral("\r\ncontent-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match
                = lengthField.match(QString::fromLatin1(peer.in.left(headEnd + 2)));
            const qsizetype size = headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
            if (peer.in.size() < size)
                return;
            const QByteArray status = peer.in.mid(9, 3);
            const bool withKey = peer.in.left(size).contains("\"errcode\":\"0\"");
            peer.in.remove(0, size);
            static const QByteArray refusals[] = {"411", "413", "431", "503"};
            for (int r = 0; r < 4; ++r) {
                if (status == refusals[r])
                    ++refusedStatus[r];
            }
            if (kind == Kind::KeyExchanges) {
                if (withKey)
                    ++answered;
                sendKeyExchange(i);
            } else {
                ++answered;
            }
        }
    }

    void closed(int i, QTcpSocket *socket)
    {
        Peer &peer = peers[size_t(i)];
        if (stopped || peer.socket != socket)
            return;
        ++closedByService;
        if (peer.up)
            --connectedNow;
        peer.socket = nullptr;
        socket->deleteLater();
        switch (kind) {
        case Kind::KeyExchanges:
            // A connection beyond the service's cap is closed at once: try again a second later.
            QTimer::singleShot(1000, this, [this, i] { open(i); });
            break;
        case Kind::SlowHeads:
            break; // reopened at the next tick
        case Kind::LargeBodies:
            QTimer::singleShot(0, this, [this, i] { open(i); });
            break;
        }
    }

    void tick()
    {
        for (int i = 0; i < size(); ++i) {
            Peer &peer = peers[size_t(i)];
            if (!peer.socket)
                open(i);
            else if (peer.socket->state() == QAbstractSocket::ConnectedState)
                send(i, "X-Line-" + QByteArray::number(++peer.lines) + ": slow\r\n");
        }
    }

public:
    bool bindFailed = false;

private:
    Kind kind;
    quint16 port;
    std::vector<Peer> peers;
    QTimer ticks;
    bool stopped = false;
};

struct Outcome
{
    QString name;
    QString floodFigure;
    QList<qint64> callMs;
    int failedCalls = 0;
    QString failure; // the client's message of the first failed call
    qint64 peakResident = 0;
    double cpuPercent = 0; // the service's CPU time over the calls, in % of one core
    qint64 droppedAttempts = 0; // connection attempts the system dropped meanwhile (all of it)
    qint64 median() const
    {
        QList<qint64> sorted = callMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2);
    }
    qint64 slowest() const { return callMs.isEmpty() ? 0 : *std::max_element(callMs.begin(), callMs.end()); }
};

void raiseOpenFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("?");
}

// Connection attempts the system dropped because a listening socket's queue was full, from the
// TcpExt lines of /proc/net/netstat (for the whole system; a dropped attempt is tried again a second
// later).
qint64 listenOverflows()
{
    QFile file(QStringLiteral("/proc/net/netstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("TcpExt:") || !lines.at(i + 1).startsWith("TcpExt:"))
            continue;
        const QList<QByteArray> names = lines.at(i).simplified().split(' ');
        const QList<QByteArray> values = lines.at(i + 1).simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        return at >= 0 ? values.value(at).toLongLong() : 0;
    }
    return 0;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A client's calls to marovane-service during local floods."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Seconds of calls per flood (20)."), QStringLiteral("S"));
    const QCommandLineOption serviceOption(
        QStringLiteral("service"), QStringLiteral("The service program."), QStringLiteral("PATH"));
    const QCommandLineOption nofileOption(QStringLiteral("nofile"),
        QStringLiteral("Open-file limit of the service, as its unit's LimitNOFILE (2048)."),
        QStringLiteral("N"));
    const QCommandLineOption floodsOption(QStringLiteral("floods"),
        QStringLiteral("The floods to run, of keys, slow, bodies (all)."), QStringLiteral("LIST"));
    parser.addOptions({secondsOption, serviceOption, nofileOption, floodsOption});
    parser.process(app);
    bool ok = true;
    const double seconds = parser.isSet(secondsOption) ? parser.value(secondsOption).toDouble(&ok) : 20.0;
    if (!ok || seconds < 1 || seconds > 3600) {
        say(QStringLiteral("--seconds: a number of seconds from 1 to 3600 is needed"));
        return 2;
    }
    const int nofile = parser.isSet(nofileOption) ? parser.value(nofileOption).toInt(&ok) : 2048;
    if (!ok || nofile < 64) {
        say(QStringLiteral("--nofile: a whole number from 64 on is needed"));
        return 2;
    }
    const QStringList floods = parser.isSet(floodsOption)
        ? parser.value(floodsOption).split(u',')
        : QStringList {QStringLiteral("keys"), QStringLiteral("slow"), QStringLiteral("bodies")};
    const QString serviceProgram = parser.isSet(serviceOption) ? parser.value(serviceOption)
                                                               : QStringLiteral(MAROVANE_SERVICE_PROGRAM);
    // The floods hold more sockets than the usual soft limit allows.
    raiseOpenFileLimit();

    const ProtocolConfig config = ProtocolConfig::fromFile(test::shippedProtocolConfig());
    if (!config.isValid()) {
        say(QStringLiteral("protocol configuration: ") + config.errorText());
        return 1;
    }
    QTemporaryDir work;
    QProcess service;
    service.setProgram(serviceProgram);
    service.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
        work.filePath(QStringLiteral("draws.sqlite"))});
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.setChildProcessModifier([nofile] {
        const rlimit limit {rlim_t(nofile), rlim_t(nofile)};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    service.start();
    QString url;
    if (service.waitForStarted(10000) && service.waitForReadyRead(30000)) {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("serving (http://127\\.0\\.0\\.1:(\\d+))/"))
                  .match(QString::fromUtf8(service.readLine()));
        if (match.hasMatch())
            url = match.captured(1) + QStringLiteral("/");
    }
    if (url.isEmpty()) {
        say(QStringLiteral("the service did not start"));
        return 1;
    }
    const quint16 port = quint16(QUrl(url).port());
    const qint64 pid = service.processId();

    // The client's protocol code over a bare kept-alive connection: the figure is the service's, with
    // nothing of the client's own transport (its limits, its listener check) around it.
    KeepAliveTransport transport(8000);
    ServiceClient client(transport, config, SystemClock::instance());
    if (!test::resultNow(client.initialize(url, ProtocolConfig::applicationId))) {
        say(QStringLiteral("the client could not connect: ") + client.lastError());
        return 1;
    }

    say(QStringLiteral(
        "flood benchmark: %1 s of calls per flood, service open-file limit %2, load average %3")
            .arg(seconds)
            .arg(nofile)
            .arg(loadAverage()));
    const struct
    {
        const char *name;
        std::optional<Flood::Kind> kind;
    } runs[] = {
        {"none", std::nullopt},
        {"keys", Flood::Kind::KeyExchanges},
        {"slow", Flood::Kind::SlowHeads},
        {"bodies", Flood::Kind::LargeBodies},
    };
    QList<Outcome> outcomes;
    QStringList failures; // a run that failed leaves no figures, only these
    for (const auto &run : runs) {
        if (run.kind && !floods.contains(QString::fromLatin1(run.name)))
            continue;
        Outcome outcome;
        outcome.name = QString::fromLatin1(run.name);
        QThread thread;
        std::unique_ptr<Flood> flood;
        if (run.kind) {
            flood = std::make_unique<Flood>(*run.kind, port);
            flood->moveToThread(&thread);
            thread.start();
            QMetaObject::invokeMethod(flood.get(), [&flood] { flood->start(); });
            pause(2000); // the flood gets going
        }
        // Sampled apart from the calls, which block this thread.
        std::atomic<bool> sampling {true};
        std::atomic<qint64> peakResident {0};
        std::thread sampler([&] {
            while (sampling) {
                const qint64 now = ProcessTree::residentBytes(pid);
                if (now > peakResident)
                    peakResident = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const qint64 ticksBefore = ProcessTree::cpuTicks(pid);
        const qint64 overflowsBefore = listenOverflows();
        const qint64 answeredBefore = flood ? flood->answered.load() : 0;
        const qint64 closedBefore = flood ? flood->closedByService.load() : 0;
        qint64 connectedSamples = 0;
        int samples = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < qint64(seconds * 1000) && service.state() == QProcess::Running) {
            QElapsedTimer call;
            call.start();
            transport.closeConnection();
            TextTable table;
            if (test::resultNow(client.selectDraws(50, table)) && table.rows == 50) {
                outcome.callMs.append(call.elapsed());
            } else {
                if (outcome.failedCalls++ == 0)
                    outcome.failure = client.lastError();
            }
            if (flood) {
                connectedSamples += flood->connectedNow.load();
                ++samples;
            }
            pause(int(std::max<qint64>(0, 250 - call.elapsed())));
        }
        const double floodSeconds = elapsed.elapsed() / 1000.0;
        sampling = false;
        sampler.join();
        outcome.peakResident = peakResident;
        outcome.droppedAttempts = listenOverflows() - overflowsBefore;
        outcome.cpuPercent = 100.0 * double(ProcessTree::cpuTicks(pid) - ticksBefore)
            / double(ProcessTree::ticksPerSecond()) / floodSeconds;
        if (flood) {
            const qint64 answered = flood->answered.load() - answeredBefore;
            const qint64 closed = flood->closedByService.load() - closedBefore;
            switch (*run.kind) {
            case Flood::Kind::KeyExchanges:
                outcome.floodFigure
                    = QStringLiteral("%1 key exchanges/s").arg(answered / floodSeconds, 0, 'f', 0);
                break;
            case Flood::Kind::SlowHeads:
                outcome.floodFigure = QStringLiteral("%1 held open on average, %2 closed/s")
                                          .arg(samples ? connectedSamples / samples : 0)
                                          .arg(closed / floodSeconds, 0, 'f', 0);
                break;
            case Flood::Kind::LargeBodies:
                outcome.floodFigure = QStringLiteral("%1 answered/s (in all 411: %2, 413: %3, 503: %4)")
                                          .arg(answered / floodSeconds, 0, 'f', 0)
                                          .arg(flood->refusedStatus[0].load())
                                          .arg(flood->refusedStatus[1].load())
                                          .arg(flood->refusedStatus[3].load());
                break;
            }
            // Up to the service whether it answers, closes or holds them: the flood ran when its
            // connections came up and, for keys and bodies, got anything back.
            const bool floodRan = !flood->bindFailed && flood->opened.load() > 0
                && (*run.kind == Flood::Kind::SlowHeads || answered > 0 || closed > 0);
            QMetaObject::invokeMethod(
                flood.get(), [&flood] { flood->stop(); }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
            if (!floodRan) {
                failures << QStringLiteral("the %1 flood did not run (its source addresses, 127.0.0.2 to "
                                           "127.0.0.9, could%2 be bound)")
                                .arg(outcome.name, flood->bindFailed ? QStringLiteral(" not") : QString());
            }
            pause(1000); // the service closes what the flood left
        }
        if (service.state() != QProcess::Running) {
            failures << QStringLiteral("the service ended during the %1 flood").arg(outcome.name);
            break;
        }
        if (outcome.failedCalls > 0 || outcome.callMs.isEmpty()) {
            failures << QStringLiteral("%1 of the client's %2 calls failed during the %3 flood: %4")
                            .arg(outcome.failedCalls)
                            .arg(outcome.failedCalls + outcome.callMs.size())
                            .arg(outcome.name, outcome.failure);
        }
        outcomes.append(outcome);
    }
    const qint64 peak = ProcessTree::peakResidentBytes(pid);
    service.terminate();
    service.waitForFinished(5000);
    if (!failures.isEmpty()) {
        for (const QString &failure : std::as_const(failures))
            say(failure);
        return 1;
    }

    say(QStringLiteral(
        "| flood | what the flood did | client calls | median ms | slowest ms "
        "| service CPU, % of a core | service's largest RSS, MB | connection attempts dropped |"));
    say(QStringLiteral("|---|---|---|---|---|---|---|---|"));
    bool met = true;
    for (const Outcome &outcome : std::as_const(outcomes)) {
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                .arg(outcome.name, outcome.floodFigure.isEmpty() ? QStringLiteral("—") : outcome.floodFigure)
                .arg(outcome.callMs.size())
                .arg(outcome.median())
                .arg(outcome.slowest())
                .arg(outcome.cpuPercent, 0, 'f', 0)
                .arg(outcome.peakResident / (1024.0 * 1024.0), 0, 'f', 1)
                .arg(outcome.droppedAttempts));
        met = met && outcome.slowest() < targetCallMs && outcome.peakResident < targetResidentBytes;
    }
    say(QStringLiteral("service's peak RSS over the whole run (VmHWM): %1 MB; load average now %2")
            .arg(peak / (1024.0 * 1024.0), 0, 'f', 1)
            .arg(loadAverage()));
    met = met && peak < targetResidentBytes;
    say(met ? QStringLiteral("targets met: every call within %1 ms, the service under %2 MB")
                  .arg(targetCallMs)
                  .arg(targetResidentBytes / (1024 * 1024))
            : QStringLiteral("TARGET MISSED: a call took %1 ms or more, or the service reached %2 MB")
                  .arg(targetCallMs)
                  .arg(targetResidentBytes / (1024 * 1024)));
    return met ? 0 : 1;
}
