// Every reply the client reads from the plan service, through the real ServiceClient and RpcChannel:
// the key exchange, "init", "newestdraw", "select_draw" (cut out of the raw text and split into
// records) and the plain newest-issue read.
//
// Input: one flags byte, then the bodies the service answers with, in order, separated by "\n~~~\n";
// when they run out the service answers nothing. Flags let a body stand for what lies inside the
// cipher, so that the fuzzer reaches the decoded values as well as the outer layers:
//   bit 0: a key exchange body is the call key itself, enciphered here into a valid reply;
//   bit 1: an "init" body is the result document itself, enciphered here with the call's reply key;
//   bit 2: the same for "newestdraw";
//   bit 3: a "select_draw" body is the record text, put into a reply as the service lays it out.
// Bits 4-7 give the select_draw count.

#include "FuzzSupport.h"

#include "common/TextTable.h"
#include "service/HttpTransport.h"
#include "service/ProtocolConfig.h"
#include "service/RequestEnvelope.h"
#include "service/RpcChannel.h"
#include "service/ServiceClient.h"

namespace {

using namespace marovane;

class ScriptedTransport final : public HttpTransport
{
public:
    enum Phase { Init = 2, NewestDraw = 4, SelectDraw = 8 };
    Phase phase = Init;

    ScriptedTransport(const ProtocolCipher &cipher, int rand, quint8 flags, QList<QByteArray> bodies)
        : cipher(cipher)
        , rand(rand)
        , flags(flags)
        , bodies(std::move(bodies))
    {
    }

    QCoro::Task<QByteArray> post(QString, QByteArray body) override
    {
        if (bodies.isEmpty())
            co_return QByteArray();
        const QByteArray next = bodies.takeFirst();
        if (body.startsWith(ProtocolCipher::keyExchangePrefix)) {
            if (flags & 1)
                co_return replyText(QStringLiteral("0"), QStringLiteral("成功"), cipher.encipherCallKey(next))
                    .toUtf8();
            co_return next;
        }
        if ((flags & phase) && phase != SelectDraw)
            co_return replyText(QStringLiteral("0"), QStringLiteral("成功"),
                cipher.encipherData(QString::fromUtf8(next), rand))
                .toUtf8();
        if ((flags & phase) && phase == SelectDraw) {
            const QString inner = orderedObjectText({{QStringLiteral("data"), QString::fromUtf8(next)}});
            co_return replyText(QStringLiteral("0"), QStringLiteral("成功"), inner).toUtf8();
        }
        co_return next;
    }

    QCoro::Task<QByteArray> readUrl(QString) override
    {
        co_return bodies.isEmpty() ? QByteArray() : bodies.takeFirst();
    }

private:
    const ProtocolCipher &cipher;
    int rand;
    quint8 flags;
    QList<QByteArray> bodies;
};

const ProtocolConfig &config()
{
    static const ProtocolConfig loaded = ProtocolConfig::fromFile(QStringLiteral(MAROVANE_SHIPPED_CONFIG));
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    if (!config().isValid())
        fuzz::fail("the shipped protocol configuration is valid", config().errorText().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const quint8 flags = data[0];
    const fuzz::FixedClock clock;
    const ProtocolCipher cipher = config().cipher();
    // The clock stands still, so every call of the client has the same rand.
    ScriptedTransport none(cipher, 0, 0, {});
    const int rand = RpcChannel(none, cipher, clock).makeRand();

    ScriptedTransport transport(cipher, rand, flags, fuzz::pieces(data + 1, size - 1));
    ServiceClient client(transport, config(), clock);
    // A message for the user is the client's lead, the service's bounded message and its code.
    const auto bounded = [&client] {
        return client.lastError().size() <= 64 + ServiceReply::messageLimit + ServiceReply::codeLimit;
    };
    if (!QCoro::waitFor(client.initialize(QStringLiteral("http://127.0.0.1:19300/appinit.php"), 2213))) {
        MAROVANE_FUZZ_CHECK(!client.lastError().isEmpty(), QByteArray("a failed init leaves a message"));
        MAROVANE_FUZZ_CHECK(bounded(), client.lastError().left(200).toUtf8());
        return 0;
    }
    const StartupConfig startup = client.startupConfig();
    for (const QString *address : {&startup.drawurl, &startup.newphase, &startup.advert1, &startup.proupurl})
        MAROVANE_FUZZ_CHECK(address->size() <= StartupConfig::addressLimit, QByteArray("address bounded"));
    MAROVANE_FUZZ_CHECK(startup.version.size() <= StartupConfig::versionLimit, QByteArray("version bounded"));
    QStringList latest;
    transport.phase = ScriptedTransport::NewestDraw;
    if (QCoro::waitFor(client.newestDraw(latest)))
        MAROVANE_FUZZ_CHECK(!latest.isEmpty(), QByteArray());
    TextTable table;
    transport.phase = ScriptedTransport::SelectDraw;
    if (QCoro::waitFor(client.selectDraws(1 + (flags >> 4), table)) && table.rows > 0) {
        MAROVANE_FUZZ_CHECK(table.cells.size() == qsizetype(table.rows) * table.columns, QByteArray());
        (void)table.cell(table.rows, table.columns);
    }
    MAROVANE_FUZZ_CHECK(bounded(), client.lastError().left(200).toUtf8());
    const QString issue = QCoro::waitFor(client.readNewestIssue());
    MAROVANE_FUZZ_CHECK(!issue.isEmpty() || !client.lastError().isEmpty(), QByteArray());
    return 0;
}
