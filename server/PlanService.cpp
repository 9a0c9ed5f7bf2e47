#include "PlanService.h"

#include "CallKeyRegistry.h"
#include "DrawSchedule.h"
#include "GuardedTcpServer.h"
#include "PageRenderer.h"
#include "ProtocolHandler.h"
#include "UpdateManifest.h"
#include "UpdateSignature.h"
#include "common/Clock.h"
#include "common/HttpDate.h"
#include "common/Version.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace marovane {

namespace {
Q_LOGGING_CATEGORY(lcService, "marovane.server", QtFatalMsg)

constexpr char jsonType[] = "application/json; charset=utf-8";
constexpr char textType[] = "text/plain; charset=utf-8";
constexpr char htmlType[] = "text/html; charset=utf-8";

QHttpServerResponse uncached(QByteArray mimeType, QByteArray body)
{
    QHttpServerResponse response(std::move(mimeType), std::move(body));
    response.setHeader("Cache-Control", "no-store");
    return response;
}

QHttpServerResponse notFound()
{
    return QHttpServerResponse(
        textType, QByteArrayLiteral("not found\n"), QHttpServerResponse::StatusCode::NotFound);
}

// Drops, while it lives, the warnings Qt's sockets give for writes after the connection closed;
// every other message goes on to the handler that was in place. Used on the service's thread only,
// never nested.
class ClosedSocketWarnings
{
public:
    ClosedSocketWarnings()
    {
        count = 0;
        outer = qInstallMessageHandler(&filter);
    }
    ~ClosedSocketWarnings() { qInstallMessageHandler(outer); }
    ClosedSocketWarnings(const ClosedSocketWarnings &) = delete;
    ClosedSocketWarnings &operator=(const ClosedSocketWarnings &) = delete;

    int dropped() const { return count; }

private:
    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        static const QRegularExpression closedWrite(
            QStringLiteral("^QIODevice::write \\(Q\\w*Socket\\): device not open$"));
        if (type == QtWarningMsg && closedWrite.match(text).hasMatch()) {
            ++count;
            return;
        }
        if (outer)
            outer(type, context, text);
    }

    static inline QtMessageHandler outer = nullptr;
    static inline int count = 0;
};

// The number of files this process may open; 0 when it cannot be told.
qint64 openFileLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return qint64(limit.rlim_cur);
#endif
    return 0;
}

QString hostInUrl(const QHostAddress &address)
{
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        return QStringLiteral("127.0.0.1");
    if (address == QHostAddress::AnyIPv6)
        return QStringLiteral("[::1]");
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return address.toString();
}

} // namespace

PlanService::PlanService(
    ServiceOptions options, const Clock &clock, QRandomGenerator &random, QObject *parent)
    : QObject(parent)
    , options(std::move(options))
    , clock(clock)
    , generator(random)
    , updates(this->options.updateFile)
{
    ScheduleSettings settings;
    settings.interval = this->options.interval;
    settings.publishDelay = this->options.effectivePublishDelay();
    settings.initialDraws = this->options.initialDraws;
    settings.zone = this->options.drawZone;
    drawSchedule = std::make_unique<DrawSchedule>(store, generator, clock, settings);
    publishTimer.setSingleShot(true);
    connect(&publishTimer, &QTimer::timeout, this, &PlanService::publishDue);
}

PlanService::~PlanService() = default;

bool PlanService::fail(const QString &message)
{
    error = message;
    return false;
}

bool PlanService::start()
{
    const ProtocolConfig config = options.protocolConfigFile.isEmpty()
        ? ProtocolConfig::load(QCoreApplication::applicationDirPath())
        : ProtocolConfig::fromFile(options.protocolConfigFile);
    if (!config.isValid())
        return fail(config.errorText());
    cipher = std::make_unique<ProtocolCipher>(config.cipher());
    // The further ports only answer a client's first call: a few connections each, kept back from
    // the files the main port may take.
    const qint64 files = openFileLimit();
    const qsizetype extraPorts = options.alsoPorts.size();
    const ServiceLimits limits = options.limits.fitted(
        files > 0 ? std::max<qint64>(files - extraPorts * alsoPortConnections, 1) : files);
    keys = std::make_unique<CallKeyRegistry>(*cipher, clock, limits.callKeys);

    QString problem;
    if (!updates.check(&problem))
        return fail(problem);
    if (!options.updateKeyFile.isEmpty()) {
        // The file is described and signed once, as it is now, as the announced version of this product
        // for this platform; a file changed later no longer matches and is refused.
        QByteArray seed = UpdateSignature::secretSeedFromFile(options.updateKeyFile);
        const std::optional<QByteArray> file = updates.content(updates.fileName());
        const QByteArray manifest = seed.isEmpty() || !file
            ? QByteArray()
            : UpdateManifest::describe(*file, QString::fromLatin1(productNameText),
                UpdateManifest::thisPlatform(), options.announcedVersion)
                  .signedText(seed);
        seed.fill('\0');
        if (manifest.isEmpty())
            return fail(
                QStringLiteral("cannot sign the update file with the key in %1").arg(options.updateKeyFile));
        updates.setManifest(manifest);
    }

    if (options.databaseFile.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return fail(QStringLiteral("no folder for the draw database; name one with --db"));
        options.databaseFile = QDir(folder).filePath(QStringLiteral("draws.sqlite"));
    }
    if (!store.open(options.databaseFile))
        return fail(store.errorText());
    if (!drawSchedule->update())
        return fail(drawSchedule->errorText());

    const auto listenOn = [&](quint16 port, const ConnectionLimits &connectionLimits) -> GuardedTcpServer * {
        auto *server = new GuardedTcpServer(connectionLimits, &http);
        server->setClock(&clock);
        // The keys of a connection that has ended wait on for a call on another connection.
        connect(server, &GuardedTcpServer::connectionEnded, this, [this](quint64 id) { keys->release(id); });
        if (!server->listen(options.listenAddress, port)) {
            fail(QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(options.listenAddress.toString())
                     .arg(port)
                     .arg(server->errorString()));
            delete server;
            return nullptr;
        }
        http.bind(server);
        return server;
    };
    tcp = listenOn(options.port, limits.connections);
    if (!tcp)
        return false;
    // Ports the service holds as well, so that no other program on the machine can take them: the
    // clients' first address among them.
    ConnectionLimits alsoLimits = limits.connections;
    alsoLimits.connections = alsoPortConnections;
    alsoLimits.connectionsPerAddress = std::min(alsoLimits.connectionsPerAddress, alsoPortConnections / 4);
    for (const quint16 port : options.alsoPorts) {
        if (!listenOn(port, alsoLimits))
            return false;
    }

    const QString base = baseUrl();
    StartupDocument startup;
    startup.drawurl = base + QStringLiteral("/");
    startup.newphase = base + QStringLiteral("/newphase");
    startup.advert1 = base + QStringLiteral("/page");
    startup.version = options.announcedVersion;
    if (updates.isOffered())
        startup.proupurl = base + QStringLiteral("/update/")
            + QString::fromLatin1(QUrl::toPercentEncoding(updates.fileName()));
    handler = std::make_unique<ProtocolHandler>(*cipher, *keys, *drawSchedule, startup);
    addRoutes();
    publishDue();
    qCDebug(lcService) << "serving" << base;
    return true;
}

quint16 PlanService::port() const
{
    return tcp ? tcp->serverPort() : 0;
}

QString PlanService::baseUrl() const
{
    if (!options.publicUrl.isEmpty())
        return options.publicUrl;
    return QStringLiteral("http://%1:%2").arg(hostInUrl(options.listenAddress)).arg(port());
}

void PlanService::addRoutes()
{
    using Method = QHttpServerRequest::Method;
    using Responder = QHttpServerResponder;
    for (const QString &path : {QStringLiteral("/"), QStringLiteral("/appinit.php")}) {
        http.route(path, Method::Post, [this](const QHttpServerRequest &request, Responder &&responder) {
            answer(protocolReply(request, GuardedTcpServer::connectionId(responder.socket())),
                std::move(responder));
        });
    }
    http.route(QStringLiteral("/newphase"), Method::Get,
        [this](Responder &&responder) { answer(newestIssue(), std::move(responder)); });
    for (const QString &path : {QStringLiteral("/"), QStringLiteral("/page")})
        http.route(
            path, Method::Get, [this](Responder &&responder) { answer(page(), std::move(responder)); });
    http.route(
        QStringLiteral("/update/<arg>"), Method::Get, [this](const QString &name, Responder &&responder) {
            answer(updateFile(name), std::move(responder));
        });
    http.setMissingHandler([this](const QHttpServerRequest &, Responder &&responder) {
        answer(notFound(), std::move(responder));
    });
}

// Every answer carries the service's clock, as HTTP asks of an origin server that has one. A client
// that reset its connection (a program that quit with a call in flight) is found out by the first
// write of its answer; Qt's socket then warns "device not open" for each further header and body
// write. Those warnings say nothing about the service, so they are dropped while an answer is written
// and the client's leaving is logged once.
void PlanService::answer(QHttpServerResponse &&response, QHttpServerResponder &&responder)
{
    response.setHeader("Date", formatHttpDate(clock.now()));
    const QPointer<QTcpSocket> socket = responder.socket();
    const ClosedSocketWarnings quiet;
    response.write(std::move(responder));
    if (quiet.dropped() > 0 || !socket || !socket->isOpen())
        qCDebug(lcService) << "the client left before its answer";
}

void PlanService::publishDue()
{
    if (!drawSchedule->update())
        qCWarning(lcService) << "cannot publish draws:" << drawSchedule->errorText();
    // The timer only keeps the store current while nobody asks; every request publishes what is
    // due by itself.
    const qint64 wait = drawSchedule->nextPublishAt() - clock.now();
    publishTimer.start(int(std::clamp<qint64>(wait * 1000, 500, 60000)));
}

QHttpServerResponse PlanService::protocolReply(const QHttpServerRequest &request, quint64 connection)
{
    return QHttpServerResponse(jsonType, handler->reply(request.body(), connection));
}

QHttpServerResponse PlanService::newestIssue()
{
    if (!drawSchedule->update() || !drawSchedule->latest())
        return QHttpServerResponse(
            textType, QByteArray(), QHttpServerResponse::StatusCode::ServiceUnavailable);
    // No line break: clients compare the end of this text with an issue number.
    return uncached(textType, QByteArray::number(drawSchedule->latest()->issue));
}

QHttpServerResponse PlanService::page()
{
    const std::optional<QList<StoredDraw>> recent
        = drawSchedule->update() ? drawSchedule->recent(100) : std::nullopt;
    if (!recent)
        return QHttpServerResponse(textType, QByteArrayLiteral("draws unavailable\n"),
            QHttpServerResponse::StatusCode::ServiceUnavailable);
    return uncached(htmlType, PageRenderer::render(*recent, drawSchedule->upcoming()).toUtf8());
}

QHttpServerResponse PlanService::updateFile(const QString &name)
{
    const std::optional<QByteArray> content = updates.content(name);
    if (!content)
        return notFound();
    QHttpServerResponse response(QByteArrayLiteral("application/octet-stream"), *content);
    response.setHeader("Content-Disposition", "attachment");
    return response;
}

} // namespace marovane
