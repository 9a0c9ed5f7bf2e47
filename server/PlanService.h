#pragma once

#include "DrawGenerator.h"
#include "DrawStore.h"
#include "ServiceOptions.h"
#include "UpdateFiles.h"

#include <QHttpServer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QRandomGenerator;

namespace marovane {

class CallKeyRegistry;
class Clock;
class DrawSchedule;
class GuardedTcpServer;
class ProtocolCipher;
class ProtocolHandler;

// marovane-service: the draws, the enciphered calls and the pages over HTTP.
//
//   POST /, /appinit.php   the protocol ("init" names the addresses below)
//   GET  /newphase         the newest issue number, plain text
//   GET  /, /page          the page of recent draws
//   GET  /update/<file>    the program update and <file>.manifest, its signed manifest
class PlanService final : public QObject
{
    Q_OBJECT

public:
    PlanService(
        ServiceOptions options, const Clock &clock, QRandomGenerator &random, QObject *parent = nullptr);
    ~PlanService() override;

    // Read the protocol configuration, open the store (filling it on first start), listen.
    // False with errorText() on any failure.
    bool start();
    QString errorText() const { return error; }

    quint16 port() const;
    // The base of the announced addresses, without a trailing "/".
    QString baseUrl() const;
    QString databaseFile() const { return options.databaseFile; }
    DrawSchedule &schedule() { return *drawSchedule; }
    GuardedTcpServer *tcpServer() const { return tcp; }
    // Connections each further port (--also-port) takes at the most.
    static constexpr int alsoPortConnections = 64;

private:
    bool fail(const QString &message);
    void addRoutes();
    void answer(QHttpServerResponse &&response, QHttpServerResponder &&responder);
    void publishDue();
    QHttpServerResponse protocolReply(const QHttpServerRequest &request, quint64 connection);
    QHttpServerResponse newestIssue();
    QHttpServerResponse page();
    QHttpServerResponse updateFile(const QString &name);

    ServiceOptions options;
    const Clock &clock;
    DrawStore store;
    DrawGenerator generator;
    std::unique_ptr<DrawSchedule> drawSchedule;
    std::unique_ptr<ProtocolCipher> cipher;
    std::unique_ptr<CallKeyRegistry> keys;
    std::unique_ptr<ProtocolHandler> handler;
    UpdateFiles updates;
    QHttpServer http;
    GuardedTcpServer *tcp = nullptr;
    QTimer publishTimer;
    QString error;
};

} // namespace marovane
