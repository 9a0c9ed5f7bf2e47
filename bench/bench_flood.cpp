// Cost of the service's search for the call key of an envelope while many key exchanges wait: a
// refused envelope must cost a short probe per waiting key, whatever its size, so that a flood of
// them cannot hold up the calls of a real client. BM_FullTrial is the search that deciphers the
// whole envelope under every waiting key, for comparison.

#include "BenchMain.h"
#include "CallKeyRegistry.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"

#include <benchmark/benchmark.h>

using namespace marovane;

namespace {

const ProtocolCipher &cipher()
{
    static const ProtocolCipher shipped = ProtocolConfig::fromFile(test::shippedProtocolConfig()).cipher();
    return shipped;
}

// An envelope of about `bytes` bytes, enciphered under a key the registry never issued.
QString refusedEnvelope(qsizetype bytes)
{
    RequestEnvelope envelope;
    envelope.rand = 42;
    envelope.funname = QStringLiteral("init");
    envelope.appid = QString::number(ProtocolConfig::applicationId);
    envelope.param = {QString(bytes / 4, u'x')}; // hex doubles it twice
    return cipher().encipherRequest(
        ProtocolCipher::urlEscape(envelope.toText()), ProtocolCipher::makeCallKey());
}

QString validCall(const QByteArray &key)
{
    RequestEnvelope envelope;
    envelope.rand = 42;
    envelope.funname = QStringLiteral("select_draw");
    envelope.appid = QString::number(ProtocolConfig::applicationId);
    envelope.param = {QString(), QStringLiteral("50")};
    return cipher().encipherRequest(ProtocolCipher::urlEscape(envelope.toText()), key);
}

// Arguments: waiting keys, envelope size in KiB.
void BM_RefusedEnvelope(benchmark::State &state)
{
    test::TestClock clock(1772337610);
    CallKeyRegistry keys(cipher(), clock, 30, 1024, 1024);
    for (int i = 0; i < state.range(0); ++i)
        keys.issue(QStringLiteral("flood"));
    const QString hex = refusedEnvelope(state.range(1) * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(keys.take(hex));
    state.counters["hex_bytes"] = double(hex.size());
}
BENCHMARK(BM_RefusedEnvelope)->ArgsProduct({{16, 256, 1024}, {1, 60}})->Unit(benchmark::kMicrosecond);

// The same search deciphering the whole envelope under every waiting key.
void BM_FullTrial(benchmark::State &state)
{
    QList<QByteArray> waiting;
    for (int i = 0; i < state.range(0); ++i)
        waiting.append(ProtocolCipher::makeCallKey());
    const QString hex = refusedEnvelope(state.range(1) * 1024);
    for (auto _ : state) {
        for (const QByteArray &key : waiting)
            benchmark::DoNotOptimize(cipher().decipherRequest(hex, key));
    }
}
BENCHMARK(BM_FullTrial)->ArgsProduct({{16, 256, 1024}, {1, 60}})->Unit(benchmark::kMicrosecond);

// A real client's call found among a full registry of waiting flood keys.
void BM_ValidCallAmidFlood(benchmark::State &state)
{
    test::TestClock clock(1772337610);
    CallKeyRegistry keys(cipher(), clock, 30, 1024, 1024);
    for (int i = 0; i < 1023; ++i)
        keys.issue(QStringLiteral("flood"));
    for (auto _ : state) {
        state.PauseTiming();
        const QString hex = validCall(keys.issue(QStringLiteral("client")));
        state.ResumeTiming();
        if (!keys.take(hex))
            state.SkipWithError("the client's key was not found");
    }
}
BENCHMARK(BM_ValidCallAmidFlood)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return marovane::bench::runBenchmarks(argc, argv);
}
