// A real client's start-up calls ("init", then "select_draw" for 50 draws) against the local service
// while others flood it: first 20,000 key exchanges that leave call keys waiting, then six senders
// posting 60 KB envelopes that no waiting key fits, one after another, all the time. The figure is
// the wall time of the client's calls; without flood it is a few milliseconds.

#include "BenchMain.h"
#include "TestFiles.h"
#include "common/Clock.h"
#include "common/TextTable.h"
#include "service/NetworkTransport.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"
#include "service/ServiceClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace marovane;

namespace {

ProtocolConfig shippedConfig()
{
    return ProtocolConfig::fromFile(test::shippedProtocolConfig());
}

// The local service as a program of its own, on a free port.
class ServiceProcess
{
public:
    ServiceProcess()
    {
        process.start(QStringLiteral(MAROVANE_SERVICE_PROGRAM),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                dir.filePath(QStringLiteral("draws.sqlite"))});
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(30000))
            return;
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("serving (http://127\\.0\\.0\\.1:\\d+)/"))
                  .match(QString::fromUtf8(process.readLine()));
        if (match.hasMatch())
            url = match.captured(1) + QStringLiteral("/");
    }
    ~ServiceProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QString url;

private:
    QTemporaryDir dir;
    QProcess process;
};

// Posts the same body again as soon as the last answer is in, until stopped.
class Sender final : public QObject
{
public:
    Sender(QNetworkAccessManager &manager, QString url, QByteArray body)
        : manager(manager)
        , url(std::move(url))
        , body(std::move(body))
    {
    }
    void begin() { post(); }
    void stop() { stopped = true; }
    int answered = 0;

private:
    void post()
    {
        QNetworkRequest request {QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = manager.post(request, body);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            ++answered;
            if (!stopped)
                post();
        });
    }

    QNetworkAccessManager &manager;
    QString url;
    QByteArray body;
    bool stopped = false;
};

// `count` key exchanges, `parallel` at a time.
void exchangeKeys(const QString &url, int count, int parallel)
{
    QNetworkAccessManager manager;
    int started = 0;
    int finished = 0;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (started == count)
            return;
        ++started;
        QNetworkRequest request {QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = manager.post(request, QByteArrayLiteral("DATA=GETRAND?1772366410"));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            reply->deleteLater();
            if (++finished == count)
                loop.quit();
            next();
        });
    };
    for (int i = 0; i < parallel; ++i)
        next();
    loop.exec();
}

QByteArray refusedBody(qsizetype bytes)
{
    RequestEnvelope envelope;
    envelope.rand = 42;
    envelope.funname = QStringLiteral("init");
    envelope.appid = QString::number(ProtocolConfig::applicationId);
    envelope.param = {QString(bytes / 4, u'x')}; // hex doubles it twice
    return "DATA="
        + shippedConfig()
              .cipher()
              .encipherRequest(ProtocolCipher::urlEscape(envelope.toText()), ProtocolCipher::makeCallKey())
              .toLatin1();
}

// Argument: 1 with the flood, 0 without.
void BM_ClientCallsDuringFlood(benchmark::State &state)
{
    const bool flood = state.range(0) != 0;
    ServiceProcess service;
    if (service.url.isEmpty()) {
        state.SkipWithError("the service did not start");
        return;
    }
    QNetworkAccessManager floodManager;
    std::vector<std::unique_ptr<Sender>> senders;
    if (flood) {
        exchangeKeys(service.url, 20000, 16);
        const QByteArray body = refusedBody(60 * 1024);
        for (int i = 0; i < 6; ++i) {
            senders.push_back(std::make_unique<Sender>(floodManager, service.url, body));
            senders.back()->begin();
        }
        // Let the flood get going before the client comes.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    // Generous limits: the figure is how long the calls take, not whether they give up.
    NetworkTransport transport(TransportLimits {60000, 120000, 4 * 1024 * 1024});
    for (auto _ : state) {
        ServiceClient client(transport, shippedConfig(), SystemClock::instance());
        TextTable table;
        if (!QCoro::waitFor(client.initialize(service.url, ProtocolConfig::applicationId))
            || !QCoro::waitFor(client.selectDraws(50, table)) || table.rows != 50)
            state.SkipWithError(qPrintable(client.lastError()));
    }
    int refused = 0;
    for (const auto &sender : senders) {
        sender->stop();
        refused += sender->answered;
    }
    state.counters["flood_envelopes_answered"] = refused;
}
BENCHMARK(BM_ClientCallsDuringFlood)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return marovane::bench::runBenchmarks(argc, argv);
}
