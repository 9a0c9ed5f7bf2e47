// Every request the local plan service answers, through the real ProtocolHandler without sockets: the
// form body and its DATA field, the key exchange, the trial decipherment that finds the call key, the
// envelope and the calls it names.
//
// Input: one mode byte, then the rest.
//   mode 0: the rest is the whole POST body;
//   mode 1: a key exchange first, then the rest as the escaped envelope, enciphered with that call key;
//   mode 2: the same with the rest as the plain envelope text, escaped here;
//   mode 3: the rest enciphered with a key the service never handed out.
// Whatever arrives, the reply is a JSON object with a text "errcode" and a "msg".

#include "FuzzSupport.h"

#include "CallKeyRegistry.h"
#include "DrawGenerator.h"
#include "DrawSchedule.h"
#include "DrawStore.h"
#include "ProtocolHandler.h"
#include "service/ProtocolConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

namespace {

using namespace marovane;

struct Service
{
    fuzz::FixedClock clock {0};
    std::unique_ptr<ProtocolCipher> cipher;
    DrawStore store;
    QRandomGenerator random {7};
    std::unique_ptr<DrawGenerator> generator;
    std::unique_ptr<DrawSchedule> schedule;
    std::unique_ptr<CallKeyRegistry> keys;
    std::unique_ptr<ProtocolHandler> handler;
};

Service *service = nullptr;

QJsonObject checkedReply(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    MAROVANE_FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), reply);
    const QJsonObject object = document.object();
    MAROVANE_FUZZ_CHECK(object.value(QLatin1String("errcode")).isString(), reply);
    MAROVANE_FUZZ_CHECK(object.value(QLatin1String("msg")).isString(), reply);
    return object;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    const ProtocolConfig config = ProtocolConfig::fromFile(QStringLiteral(MAROVANE_SHIPPED_CONFIG));
    if (!config.isValid())
        fuzz::fail("the shipped protocol configuration is valid", config.errorText().toUtf8());
    service = new Service;
    service->cipher = std::make_unique<ProtocolCipher>(config.cipher());
    if (!service->store.open(QStringLiteral(":memory:")))
        fuzz::fail("the draw store opens", service->store.errorText().toUtf8());
    service->generator = std::make_unique<DrawGenerator>(service->random);
    ScheduleSettings settings;
    settings.interval = 60;
    service->schedule
        = std::make_unique<DrawSchedule>(service->store, *service->generator, service->clock, settings);
    // Few waiting keys: a run must not slow down as the keys of earlier inputs pile up.
    CallKeyLimits keyLimits;
    keyLimits.capacity = 8;
    service->keys = std::make_unique<CallKeyRegistry>(*service->cipher, service->clock, keyLimits);
    const StartupDocument startup {QStringLiteral("http://127.0.0.1:19200/draw"),
        QStringLiteral("http://127.0.0.1:19200/newphase"), QStringLiteral("http://127.0.0.1:19200/page"),
        QStringLiteral("1.41"), QStringLiteral("http://127.0.0.1:19200/update")};
    service->handler
        = std::make_unique<ProtocolHandler>(*service->cipher, *service->keys, *service->schedule, startup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    ProtocolHandler &handler = *service->handler;
    if (mode == 0) {
        checkedReply(handler.reply(rest));
        return 0;
    }
    QByteArray callKey = "0123456789abcdef";
    if (mode != 3) {
        const QJsonObject exchange = checkedReply(handler.reply("DATA=GETRAND?1709258700"));
        MAROVANE_FUZZ_CHECK(exchange.value(QLatin1String("errcode")).toString() == QLatin1String("0"),
            QJsonDocument(exchange).toJson());
        const std::optional<QByteArray> key
            = service->cipher->decipherCallKey(exchange.value(QLatin1String("data")).toString());
        MAROVANE_FUZZ_CHECK(key && !key->isEmpty(), QJsonDocument(exchange).toJson());
        callKey = *key;
    }
    const QString text = QString::fromUtf8(rest);
    const QString escaped = mode == 2 ? ProtocolCipher::urlEscape(text) : text;
    const QByteArray body
        = ProtocolCipher::dataPrefix + service->cipher->encipherRequest(escaped, callKey).toLatin1();
    const QJsonObject reply = checkedReply(handler.reply(body));
    if (mode == 3)
        MAROVANE_FUZZ_CHECK(reply.value(QLatin1String("errcode")).toString() != QLatin1String("0"),
            QJsonDocument(reply).toJson());
    return 0;
}
