// Cost of the service's search for the call key of an envelope while many key exchanges wait: a
// refused envelope must cost a short probe per waiting key, whatever its size, so that a flood of
// them cannot hold up the calls of a real client, up to the full pool of 8,192 keys. BM_FullTrial
// is the search that deciphers the whole envelope under every waiting key, and BM_KeyScheduleProbe
// the probe that runs the cipher's key schedule for every waiting key, for comparison.

#include "BenchMain.h"
#include "CallKeyRegistry.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"

#include <benchmark/benchmark.h>

#include <memory>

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

// A registry of the service's size holding `count` keys, four to a connection as the flood's
// connections hold them.
std::unique_ptr<CallKeyRegistry> floodedKeys(const Clock &clock, qint64 count)
{
    auto keys = std::make_unique<CallKeyRegistry>(cipher(), clock, CallKeyLimits {});
    for (qint64 i = 0; i < count; ++i)
        keys->issue(CallKeyRegistry::ConnectionId(1 + i / 4));
    return keys;
}

// Arguments: waiting keys, envelope size in KiB.
void BM_RefusedEnvelope(benchmark::State &state)
{
    test::TestClock clock(1772337610);
    const auto keys = floodedKeys(clock, state.range(0));
    const QString hex = refusedEnvelope(state.range(1) * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(keys->take(hex, 100000));
    state.counters["hex_bytes"] = double(hex.size());
}
BENCHMARK(BM_RefusedEnvelope)->ArgsProduct({{16, 1024, 8192}, {1, 60}})->Unit(benchmark::kMicrosecond);

// The probe as it was: the cipher's key schedule run for every waiting key.
void BM_KeyScheduleProbe(benchmark::State &state)
{
    QList<QByteArray> waiting;
    for (int i = 0; i < state.range(0); ++i)
        waiting.append(ProtocolCipher::makeCallKey());
    const QString hex = refusedEnvelope(1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher().findCallKey(hex, waiting));
}
BENCHMARK(BM_KeyScheduleProbe)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_FullTrial)->ArgsProduct({{16, 1024}, {1, 60}})->Unit(benchmark::kMicrosecond);

// A real client's call found among a full pool of waiting flood keys. Argument: 1 when the call
// comes on the connection of its key exchange (its keys are tried first), 0 when on another.
void BM_ValidCallAmidFlood(benchmark::State &state)
{
    test::TestClock clock(1772337610);
    const auto keys = floodedKeys(clock, CallKeyLimits {}.capacity - 1);
    const CallKeyRegistry::ConnectionId client = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        const QString hex = validCall(keys->issue(client));
        state.ResumeTiming();
        if (!keys->take(hex, state.range(0) ? client : client + 1))
            state.SkipWithError("the client's key was not found");
    }
}
BENCHMARK(BM_ValidCallAmidFlood)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return marovane::bench::runBenchmarks(argc, argv);
}
