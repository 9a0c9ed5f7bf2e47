#pragma once

#include "DrawStore.h"
#include "StoredDraw.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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

    // `connection` names the connection the body came on (0: none): it holds the keys of its key
    // exchanges, and its call's key is looked for among them first.
    QByteArray reply(const QByteArray &body, quint64 connection = 0);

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
    // Every reply text below is the JSON text as it goes out (see reply()).
    QByteArray keyExchange(const QString &stamp, quint64 connection);
    QByteArray call(const QString &hex, quint64 connection);
    QByteArray dispatch(const RequestEnvelope &envelope);
    QByteArray newestDraw(const RequestEnvelope &envelope);
    QByteArray selectDraw(const RequestEnvelope &envelope);
    static QByteArray failure(ErrorCode code);

    const ProtocolCipher &cipher;
    CallKeyRegistry &keys;
    DrawSchedule &schedule;
    StartupDocument startup;

    // The last "select_draw" reply: it is the same for every caller (its records are not
    // enciphered) until the stored draws change.
    struct RecordsReply
    {
        int count = 0;
        DrawStore::ChangeMark mark;
        QByteArray text;
    };
    std::optional<RecordsReply> lastRecords;
};

} // namespace marovane
