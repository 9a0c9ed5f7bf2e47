#pragma once

#include "ServiceLimits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace marovane {

class Clock;
class ProtocolCipher;

// The call keys handed out by key exchanges. A key serves one call and lives `lifetime` seconds.
//
// A key belongs to the connection its key exchange came on, which holds at most `perConnection`
// unused keys: a connection that asks for more pushes out its own oldest ones, never those of
// others. Once the connection closes its keys stay usable until they expire (a client may make its
// call on another connection), and they are the first to go when `capacity` keys wait, which also
// bounds the search that finds the key of a call. The pool is sized so that the keys of all open
// connections fit in it (ServiceLimits::fitted).
class CallKeyRegistry final
{
public:
    using ConnectionId = quint64;
    // Keys issued for no connection are kept as those of a closed one.
    static constexpr ConnectionId noConnection = 0;

    CallKeyRegistry(const ProtocolCipher &cipher, const Clock &clock, CallKeyLimits limits = {});

    // A fresh key for a connection, remembered until it is used or expires.
    QByteArray issue(ConnectionId connection = noConnection);
    // The connection has closed; its keys wait on as keys of no connection.
    void release(ConnectionId connection);
    // The key a call body's hex was enciphered with, removed so that it serves no second call;
    // nullopt when no waiting key fits. The keys of `connection` are tried first. With `envelope`,
    // the deciphered envelope text is set there.
    std::optional<QByteArray> take(
        const QString &hex, ConnectionId connection = noConnection, QString *envelope = nullptr);
    int waiting() const { return int(order.size()); }

private:
    // Under its own call key the outer layer of a request is hex text from its first byte on; under
    // another key a byte is a hex digit by chance (22 in 256), so the first bytes rule out a wrong
    // key. The start of each key's RC4 stream is kept, so that ruling a key out costs an XOR of
    // these few bytes, not the cipher's key schedule: the search stays cheap with a large pool.
    static constexpr int probeBytes = 16;

    struct Waiting
    {
        QByteArray key;
        qint64 expiry = 0;
        ConnectionId connection = noConnection;
        quint64 serial = 0;
    };
    using Stream = std::array<quint8, probeBytes>;

    void dropExpired();
    void remove(quint64 serial);
    bool fits(quint32 slot, const QByteArray &probe, const QString &hex, QString *envelope) const;

    const ProtocolCipher &cipher;
    const Clock &clock;
    CallKeyLimits limits;
    quint64 nextSerial = 0;
    // The keys in slots, their streams side by side so that the search runs through one block of
    // memory; a free slot holds no key.
    std::vector<Waiting> entries;
    std::vector<Stream> streams;
    std::vector<quint32> freeSlots;
    std::map<quint64, quint32> order; // serial number -> slot, oldest first
    std::set<quint64> released; // serial numbers of the keys of no open connection, oldest first
    QHash<ConnectionId, QList<quint64>> held; // serial numbers of each open connection's keys, oldest first
};

} // namespace marovane
