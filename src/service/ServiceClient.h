#pragma once

#include "ProtocolConfig.h"
#include "RpcChannel.h"
#include "ServiceReply.h"
#include "StartupConfig.h"
#include "common/TextTable.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <QCoroTask>

namespace marovane {

class Clock;
class HttpTransport;

// The one way the program talks to the plan service: the "init" call at start-up, then the data
// calls at the endpoint it names, and the plain read of the newest issue number. Each call is a
// coroutine, and the caller awaits one before it makes the next. Every failure leaves a message for
// the user in lastError().
class ServiceClient
{
public:
    ServiceClient(HttpTransport &transport, ProtocolConfig config, const Clock &clock);

    void setLastError(const QString &text) { error = text; }
    QString lastError() const { return error; }

    // The "init" call at a bootstrap address, up to 10 attempts; on success the data endpoint, the
    // newest-issue address and the start-up record are set. No attempt waits past `deadline`: a
    // service that does not answer uses it up, one that refuses or answers errors gets its attempts.
    QCoro::Task<bool> initialize(QString bootstrapUrl, qint32 appId,
        QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    void setAccessToken(const QString &text) { token = text; }
    StartupConfig startupConfig() const { return startup; }
    static void readStartupFields(const JsonObject &document, StartupConfig &record);
    const ProtocolConfig &protocolConfig() const { return config; }

    // "newestdraw": the texts of the result's "data" cut at "| |". The list is replaced on success.
    QCoro::Task<bool> newestDraw(QStringList &list);
    // "select_draw" for the n most recent draws, laid into a table. A reply without records is a
    // success that leaves the table as it was.
    QCoro::Task<bool> selectDraws(int count, TextTable &table);
    // The newest issue number, read from the address that "init" named; empty on failure.
    QCoro::Task<QString> readNewestIssue();

    static constexpr int initAttempts = 10;

private:
    HttpTransport &transport;
    ProtocolConfig config;
    const Clock &clock;

    QString token;
    QString error;
    RpcChannel dataChannel;
    ServiceReply initReply;
    ServiceReply reply;
    QString newestIssueUrl;
    StartupConfig startup;
};

// The record text of "select_draw" cut out of the raw reply: the text between the first `data\":\"`
// (blanks around its colon allowed) and the backslash before the last `"}"`, with its escaped line
// breaks turned into CR LF.
QString cutRecordText(const QString &replyText);

// Lines (CR LF) of pieces ("|+|") laid into a table: one row per line, the number of columns is the
// number of pieces over the number of rows; pieces fill the table in order, the surplus is dropped.
// False, and the table as it was, for an empty text or a text without pieces.
bool splitRecords(const QString &text, TextTable &table);

} // namespace marovane
