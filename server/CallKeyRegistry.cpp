/*
 * Hands out single-use call keys and finds, for an enciphered call body, the waiting key that
 * deciphers it. Each key sits in a slot of `entries`, and the start of its RC4 stream sits at the
 * same index of `streams`. `order` maps serials to slots, oldest first, while `held` and
 * `released` split those serials between open connections and no connection. `issue()` and
 * `take()` both drop expired keys first. `remove()` is the one path that empties a slot: it
 * updates every index and hands the slot back to `freeSlots`.
 */
#include "CallKeyRegistry.h"

#include "common/Clock.h"
#include "service/ProtocolCipher.h"

#include <algorithm>

namespace marovane {

namespace {

// Whether a byte is a hex digit, by table: the search asks this of most waiting keys.
const std::array<bool, 256> hexDigits = [] {
    // Filled once at static initialisation and indexed by byte value, so `fits()` pays one lookup
    // for each probe byte.
    std::array<bool, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return table;
}();

} // namespace

CallKeyRegistry::CallKeyRegistry(const ProtocolCipher &cipher, const Clock &clock, CallKeyLimits limits)
    : cipher(cipher)
    , clock(clock)
    , limits(limits)
{
    // Both limits are kept at one or more, so each connection can keep a key and `issue()` always
    // has room for the new one.
    this->limits.perConnection = std::max(1, limits.perConnection);
    this->limits.capacity = std::max(1, limits.capacity);
}

void CallKeyRegistry::remove(quint64 serial)
{
    // An unknown serial is ignored, so removing the same key twice does nothing.
    const auto it = order.find(serial);
    if (it == order.end())
        return;
    const quint32 slot = it->second;
    order.erase(it);
    Waiting &waiting = entries[slot];
    // A serial is in exactly one of `released` or a connection's list in `held`. When that list
    // empties, its hash entry goes, so `issue()` can call `first()` on any list it finds.
    if (released.erase(serial) == 0) {
        const auto owner = held.find(waiting.connection);
        if (owner != held.end()) {
            owner->removeOne(serial);
            if (owner->isEmpty())
                held.erase(owner);
        }
    }
    // The reset empties the key, and `fits()` rejects an empty key, so a free slot never matches
    // even though its stale stream bytes stay.
    waiting = Waiting();
    freeSlots.push_back(slot);
}

void CallKeyRegistry::dropExpired()
{
    const qint64 now = clock.now();
    // Stops at the first key still valid. Keys issued later get their expiry from a later clock
    // reading plus the same lifetime.
    while (!order.empty() && entries[order.begin()->second].expiry < now)
        remove(order.begin()->first);
}

QByteArray CallKeyRegistry::issue(ConnectionId connection)
{
    dropExpired();
    // A connection at its limit gives up its own oldest key. With `perConnection` 4, its fifth
    // `issue()` removes the first of its four.
    if (connection != noConnection) {
        const auto owner = held.constFind(connection);
        if (owner != held.cend() && owner->size() >= limits.perConnection)
            remove(owner->first());
    }
    // Keys of no connection go first, oldest serial first; only when none are left does the oldest
    // key overall go.
    while (int(order.size()) >= limits.capacity)
        remove(released.empty() ? order.begin()->first : *released.begin());

    quint32 slot = 0;
    // Both vectors grow together, so a slot index stays valid in `entries` and `streams`.
    if (freeSlots.empty()) {
        slot = quint32(entries.size());
        entries.emplace_back();
        streams.emplace_back();
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    Waiting &waiting = entries[slot];
    waiting.key = ProtocolCipher::makeCallKey();
    waiting.expiry = clock.now() + limits.lifetime;
    waiting.connection = connection;
    // `nextSerial` only grows, so serials never repeat and rank keys by issue time.
    waiting.serial = nextSerial++;
    // RC4 over zero bytes yields the keystream itself. XORing it with a request's first bytes
    // gives the plaintext that `fits()` tests for hex digits.
    const QByteArray stream = ProtocolCipher::rc4(waiting.key, QByteArray(probeBytes, '\0'));
    std::copy(stream.cbegin(), stream.cend(), streams[slot].begin());
    order.emplace(waiting.serial, slot);
    if (connection == noConnection)
        released.insert(waiting.serial);
    else
        held[connection].append(waiting.serial);
    return waiting.key;
}

void CallKeyRegistry::release(ConnectionId connection)
{
    const QList<quint64> serials = held.take(connection);
    // The keys keep their serials, so in the ordered set they rank by age among the other released
    // keys. An unknown connection adds nothing.
    released.insert(serials.cbegin(), serials.cend());
}

// Cheapest test first: the XOR test against the stored stream, then expiry, and only then the full
// decipher. A short probe checks only its own bytes.
bool CallKeyRegistry::fits(quint32 slot, const QByteArray &probe, const QString &hex, QString *envelope) const
{
    const Stream &stream = streams[slot];
    const auto *bytes = reinterpret_cast<const quint8 *>(probe.constData());
    for (qsizetype i = 0; i < probe.size(); ++i) {
        if (!hexDigits[bytes[i] ^ stream[size_t(i)]])
            return false;
    }
    const Waiting &waiting = entries[slot];
    if (waiting.key.isEmpty() || waiting.expiry < clock.now())
        return false;
    std::optional<QString> text = cipher.decipherRequest(hex, waiting.key);
    if (!text)
        return false;
    // `envelope` is written only when the key fits.
    if (envelope)
        *envelope = std::move(*text);
    return true;
}

std::optional<QByteArray> CallKeyRegistry::take(
    const QString &hex, ConnectionId connection, QString *envelope)
{
    dropExpired();
    bool ok = false;
    // The first `2 * probeBytes` hex characters give at most `probeBytes` bytes. A prefix that
    // does not parse, or that is empty, lets no key fit.
    const QByteArray probe = ProtocolCipher::hexToBytes(hex.left(2 * probeBytes), &ok);
    if (!ok || probe.isEmpty())
        return std::nullopt;
    // The key is copied before `remove()` resets the slot.
    const auto takeFrom = [this](quint32 slot) {
        const QByteArray key = entries[slot].key;
        remove(entries[slot].serial);
        return key;
    };
    // A client makes its call on the connection of its key exchange, as a rule.
    if (connection != noConnection) {
        // Every serial in `held` is also in `order`, so `order.at()` finds its slot.
        const QList<quint64> own = held.value(connection);
        for (const quint64 serial : own) {
            const quint32 slot = order.at(serial);
            if (fits(slot, probe, hex, envelope))
                return takeFrom(slot);
        }
    }
    // The full scan covers free slots too, and `fits()` rejects those by their empty key.
    for (quint32 slot = 0; slot < quint32(entries.size()); ++slot) {
        if (connection != noConnection && entries[slot].connection == connection)
            continue; // tried above
        if (fits(slot, probe, hex, envelope))
            return takeFrom(slot);
    }
    return std::nullopt;
}

} // namespace marovane
