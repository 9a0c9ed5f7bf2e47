#pragma once

#include "StoredDraw.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace marovane {

class CallKeyRegistry;
class DrawSchedule;
class ProtocolCipher;
struct RequestEnvelope;

// The members of the "init" result: where the client finds everything else.
struct StartupDocument
{
    QString drawurl;
    QString newphase;
    QString advert1;
    QString version;
    QString proupurl;
};

// The service side of the enciphered protocol: turns one POST body into the reply text.
// Every reply is a compact JSON object {"errcode","msg","data"}; anything that cannot be served
// gets a non-zero "errcode" with a "msg", never an exception or an empty answer.
class ProtocolHandler final
{
public:
    enum ErrorCode {
        BadRequest = 1, // not a "DATA=" form, bad hex, bad time stamp, not an envelope, too long
        BadCallKey = 2, // no waiting call key fits: unknown, already used or expired
        UnknownCall = 3, // "funname" names no call of this service
        BadParameter = 4, // a parameter the call needs is missing or out of range
        StoreFailure = 5, // the draws cannot be read or written
    };

    static constexpr qsizetype maxBodySize = 64 * 1024;
    static constexpr int maxRecords = 500;

    ProtocolHandler(
        const ProtocolCipher &cipher, CallKeyRegistry &keys, DrawSchedule &schedule, StartupDocument startup);

    // `peer` names the sender (its address), whose waiting call keys are capped.
    QByteArray reply(const QByteArray &body, const QString &peer = {});

    // "newestdraw" result: the latest draw's five fields and the next draw's id, issue and time,
    // joined by "| |".
    static QString newestDrawText(const StoredDraw &latest, const StoredDraw &upcoming);
    // "select_draw" records: one line per draw (id, issue, time, numbers, seed joined by "|+|"),
    // lines separated by CR LF.
    static QString recordsText(const QList<StoredDraw> &draws);
    // The whole "select_draw" reply: the records as the last member of a JSON text that stands
    // escaped in the reply's "data", compact, so that clients can cut them out at fixed offsets.
    static QString selectDrawReply(const QList<StoredDraw> &draws);

private:
    QString keyExchange(const QString &stamp, const QString &peer);
    QString call(const QString &hex);
    QString dispatch(const RequestEnvelope &envelope);
    QString newestDraw(const RequestEnvelope &envelope);
    QString selectDraw(const RequestEnvelope &envelope);
    static QString failure(ErrorCode code);

    const ProtocolCipher &cipher;
    CallKeyRegistry &keys;
    DrawSchedule &schedule;
    StartupDocument startup;
};

} // namespace marovane
