#include "CallKeyRegistry.h"

#include "common/Clock.h"
#include "service/ProtocolCipher.h"

#include <algorithm>

namespace marovane {

namespace {

bool isHexDigit(quint8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

CallKeyRegistry::CallKeyRegistry(const ProtocolCipher &cipher, const Clock &clock, CallKeyLimits limits)
    : cipher(cipher)
    , clock(clock)
    , limits(limits)
{
    this->limits.perConnection = std::max(1, limits.perConnection);
    this->limits.capacity = std::max(1, limits.capacity);
}

void CallKeyRegistry::remove(quint64 serial)
{
    const auto it = keys.find(serial);
    if (it == keys.end())
        return;
    const ConnectionId connection = it->second.connection;
    keys.erase(it);
    if (released.erase(serial) == 0) {
        const auto owner = held.find(connection);
        if (owner != held.end()) {
            owner->removeOne(serial);
            if (owner->isEmpty())
                held.erase(owner);
        }
    }
}

void CallKeyRegistry::dropExpired()
{
    const qint64 now = clock.now();
    while (!keys.empty() && keys.begin()->second.expiry < now)
        remove(keys.begin()->first);
}

QByteArray CallKeyRegistry::issue(ConnectionId connection)
{
    dropExpired();
    if (connection != noConnection) {
        const auto owner = held.constFind(connection);
        if (owner != held.cend() && owner->size() >= limits.perConnection)
            remove(owner->first());
    }
    while (int(keys.size()) >= limits.capacity)
        remove(released.empty() ? keys.begin()->first : *released.begin());

    Waiting waiting;
    waiting.key = ProtocolCipher::makeCallKey();
    const QByteArray stream = ProtocolCipher::rc4(waiting.key, QByteArray(probeBytes, '\0'));
    std::copy(stream.cbegin(), stream.cend(), waiting.stream.begin());
    waiting.expiry = clock.now() + limits.lifetime;
    waiting.connection = connection;
    const quint64 serial = nextSerial++;
    keys.emplace(serial, waiting);
    if (connection == noConnection)
        released.insert(serial);
    else
        held[connection].append(serial);
    return waiting.key;
}

void CallKeyRegistry::release(ConnectionId connection)
{
    const QList<quint64> serials = held.take(connection);
    released.insert(serials.cbegin(), serials.cend());
}

bool CallKeyRegistry::fits(
    const Waiting &waiting, const QByteArray &probe, const QString &hex, QString *envelope) const
{
    for (qsizetype i = 0; i < probe.size(); ++i) {
        if (!isHexDigit(quint8(probe.at(i)) ^ waiting.stream[size_t(i)]))
            return false;
    }
    std::optional<QString> text = cipher.decipherRequest(hex, waiting.key);
    if (!text)
        return false;
    if (envelope)
        *envelope = std::move(*text);
    return true;
}

std::optional<QByteArray> CallKeyRegistry::take(
    const QString &hex, ConnectionId connection, QString *envelope)
{
    dropExpired();
    bool ok = false;
    const QByteArray probe = ProtocolCipher::hexToBytes(hex.left(2 * probeBytes), &ok);
    if (!ok || probe.isEmpty())
        return std::nullopt;
    const qint64 now = clock.now();
    const auto found = [&](quint64 serial) {
        const Waiting &waiting = keys.at(serial);
        if (waiting.expiry < now || !fits(waiting, probe, hex, envelope))
            return std::optional<QByteArray>();
        const QByteArray key = waiting.key;
        remove(serial);
        return std::optional<QByteArray>(key);
    };
    // A client makes its call on the connection of its key exchange, as a rule.
    if (connection != noConnection) {
        const QList<quint64> own = held.value(connection);
        for (const quint64 serial : own) {
            if (std::optional<QByteArray> key = found(serial))
                return key;
        }
    }
    for (const auto &[serial, waiting] : keys) {
        if (connection != noConnection && waiting.connection == connection)
            continue;
        if (std::optional<QByteArray> key = found(serial))
            return key;
    }
    return std::nullopt;
}

} // namespace marovane
