#include "CallKeyRegistry.h"

#include "common/Clock.h"
#include "service/ProtocolCipher.h"

namespace marovane {

CallKeyRegistry::CallKeyRegistry(
    const ProtocolCipher &cipher, const Clock &clock, qint64 lifetime, int capacity, int ownerCapacity)
    : cipher(cipher)
    , clock(clock)
    , lifetime(lifetime)
    , capacity(capacity)
    , ownerCapacity(ownerCapacity)
{
}

void CallKeyRegistry::removeAt(qsizetype index)
{
    keys.removeAt(index);
    expiries.removeAt(index);
    owners.removeAt(index);
}

void CallKeyRegistry::dropExpired()
{
    const qint64 now = clock.now();
    qsizetype live = 0;
    while (live < expiries.size() && expiries.at(live) < now)
        ++live;
    keys.remove(0, live);
    expiries.remove(0, live);
    owners.remove(0, live);
}

QByteArray CallKeyRegistry::issue(const QString &owner)
{
    dropExpired();
    if (owners.count(owner) >= ownerCapacity)
        removeAt(owners.indexOf(owner));
    while (keys.size() >= capacity)
        removeAt(0);
    QByteArray key;
    do
        key = ProtocolCipher::makeCallKey();
    while (keys.contains(key));
    keys.append(key);
    expiries.append(clock.now() + lifetime);
    owners.append(owner);
    return key;
}

std::optional<QByteArray> CallKeyRegistry::take(const QString &hex)
{
    dropExpired();
    const qsizetype index = cipher.findCallKey(hex, keys);
    if (index < 0)
        return std::nullopt;
    const QByteArray key = keys.at(index);
    removeAt(index);
    return key;
}

} // namespace marovane
