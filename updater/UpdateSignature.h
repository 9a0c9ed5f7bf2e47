#pragma once

#include <QByteArray>
#include <QString>

namespace marovane {

// Ed25519 detached signatures (RFC 8032) of update files. A release carries "<file>.sig" next to the
// file: the 64-byte signature of the file's bytes written as 128 hexadecimal digits. Publishers keep
// the 32-byte secret seed; programs ship the 32-byte public key as 64 hexadecimal digits.
class UpdateSignature final
{
public:
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype secretSeedSize = 32;
    static constexpr qsizetype signatureSize = 64;

    struct KeyPair
    {
        QByteArray publicKey;
        QByteArray secretSeed;
    };

    // False when the crypto library cannot start; every other operation then fails.
    static bool ready();
    static KeyPair generateKeyPair();
    // Empty when the seed has the wrong size.
    static QByteArray publicKeyOf(const QByteArray &secretSeed);
    // Empty when the seed has the wrong size.
    static QByteArray sign(const QByteArray &data, const QByteArray &secretSeed);
    static bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);
    // The bytes written as exactly 2 * size hexadecimal digits, white space around them allowed;
    // empty for anything else, so a short or padded text never passes as a key or signature.
    static QByteArray fromHex(const QByteArray &text, qsizetype size);
    // Lower-case hexadecimal digits followed by a line break, the form of key and signature files.
    static QByteArray toHexLine(const QByteArray &bytes);
    // The secret seed of a key file written by marovane-sign; empty when the file is not one.
    static QByteArray secretSeedFromFile(const QString &path);
};

} // namespace marovane
