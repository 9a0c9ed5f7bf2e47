#include "CallKeyRegistry.h"

#include "common/Clock.h"
#include "service/ProtocolCipher.h"

namespace marovane {

CallKeyRegistry::CallKeyRegistry(
    const ProtocolCipher &cipher, const Clock &clock, qint64 lifetime, int capacity)
    : cipher(cipher)
    , clock(clock)
    , lifetime(lifetime)
    , capacity(capacity)
{
}

void CallKeyRegistry::dropExpired()
{
    const qint64 now = clock.now();
    qsizetype live = 0;
    while (live < expiries.size() && expiries.at(live) < now)
        ++live;
    keys.remove(0, live);
    expiries.remove(0, live);
}

QByteArray CallKeyRegistry::issue()
{
    dropExpired();
    while (keys.size() >= capacity) {
        keys.removeFirst();
        expiries.removeFirst();
    }
    QByteArray key;
    do
        key = ProtocolCipher::makeCallKey();
    while (keys.contains(key));
    keys.append(key);
    expiries.append(clock.now() + lifetime);
    return key;
}

std::optional<QByteArray> CallKeyRegistry::take(const QString &hex)
{
    dropExpired();
    const qsizetype index = cipher.findCallKey(hex, keys);
    if (index < 0)
        return std::nullopt;
    const QByteArray key = keys.takeAt(index);
    expiries.removeAt(index);
    return key;
}

} // namespace marovane
