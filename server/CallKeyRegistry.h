#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace marovane {

class Clock;
class ProtocolCipher;

// The call keys handed out by key exchanges. A key serves one call and lives `lifetime` seconds;
// at most `capacity` keys wait at a time (the oldest goes first), which also bounds the trial
// decipherment that finds the key of a call, and at most `ownerCapacity` of them for one peer
// address, so that one busy peer pushes out its own old keys before those of others.
class CallKeyRegistry final
{
public:
    CallKeyRegistry(const ProtocolCipher &cipher, const Clock &clock, qint64 lifetime = 30,
        int capacity = 1024, int ownerCapacity = 256);

    // A fresh key for a peer, remembered until it is used or expires.
    QByteArray issue(const QString &owner = {});
    // The key a call body's hex was enciphered with, removed so that it serves no second call;
    // nullopt when no waiting key fits.
    std::optional<QByteArray> take(const QString &hex);
    int waiting() const { return int(keys.size()); }

private:
    void dropExpired();

    const ProtocolCipher &cipher;
    const Clock &clock;
    qint64 lifetime;
    void removeAt(qsizetype index);

    int capacity;
    int ownerCapacity;
    QList<QByteArray> keys; // oldest first
    QList<qint64> expiries; // parallel to keys
    QList<QString> owners; // parallel to keys
};

} // namespace marovane
