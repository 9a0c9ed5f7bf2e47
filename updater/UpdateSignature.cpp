/*
 * Wraps libsodium's Ed25519 signing for update files. Each operation first calls ready(). The
 * seed-based operations expand the 32-byte seed into a full secret key inside an ExpandedSecret,
 * which zeroes that key when it goes out of scope. Hex helpers turn keys and signatures into text
 * and back, and secretSeedFromFile reads a key file through fromHex, then wipes its text buffer.
 */
#include "UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace marovane {

namespace {

// These overloads hand QByteArray storage to libsodium's unsigned char API; the non-const one is
// for buffers libsodium writes into.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// Recreates the libsodium secret key (seed followed by public key) from the seed and wipes it after use.
class ExpandedSecret final
{
public:
    explicit ExpandedSecret(const QByteArray &seed)
    {
        // The size is checked first, so crypto_sign_seed_keypair never reads past a short seed;
        // callers must test valid before using either key.
        valid = seed.size() == UpdateSignature::secretSeedSize
            && crypto_sign_seed_keypair(publicKey, secretKey, bytes(seed)) == 0;
    }
    // Only the secret key is wiped; the public key is not secret.
    ~ExpandedSecret() { sodium_memzero(secretKey, sizeof secretKey); }
    ExpandedSecret(const ExpandedSecret &) = delete;
    ExpandedSecret &operator=(const ExpandedSecret &) = delete;

    bool valid = false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES] = {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] = {};
};

static_assert(crypto_sign_PUBLICKEYBYTES == UpdateSignature::publicKeySize);
static_assert(crypto_sign_SEEDBYTES == UpdateSignature::secretSeedSize);
static_assert(crypto_sign_BYTES == UpdateSignature::signatureSize);

} // namespace

bool UpdateSignature::ready()
{
    // sodium_init returns 1 when it has already run, so calling this before every operation is
    // harmless.
    return sodium_init() >= 0;
}

UpdateSignature::KeyPair UpdateSignature::generateKeyPair()
{
    if (!ready())
        return {};
    QByteArray seed(secretSeedSize, '\0');
    randombytes_buf(bytes(seed), static_cast<size_t>(seed.size()));
    return {publicKeyOf(seed), seed};
}

QByteArray UpdateSignature::publicKeyOf(const QByteArray &secretSeed)
{
    if (!ready())
        return {};
    const ExpandedSecret secret(secretSeed);
    if (!secret.valid)
        return {};
    return QByteArray(reinterpret_cast<const char *>(secret.publicKey), publicKeySize);
}

QByteArray UpdateSignature::sign(const QByteArray &data, const QByteArray &secretSeed)
{
    if (!ready())
        return {};
    const ExpandedSecret secret(secretSeed);
    if (!secret.valid)
        return {};
    QByteArray signature(signatureSize, '\0');
    // The nullptr skips the length output, since a detached signature is always signatureSize
    // bytes.
    if (crypto_sign_detached(bytes(signature), nullptr, bytes(data),
            static_cast<unsigned long long>(data.size()), secret.secretKey)
        != 0)
        return {};
    return signature;
}

bool UpdateSignature::verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // The sizes are checked here because libsodium reads fixed lengths from these pointers.
    if (!ready() || signature.size() != signatureSize || publicKey.size() != publicKeySize)
        return false;
    return crypto_sign_verify_detached(
               bytes(signature), bytes(data), static_cast<unsigned long long>(data.size()), bytes(publicKey))
        == 0;
}

QByteArray UpdateSignature::fromHex(const QByteArray &text, qsizetype size)
{
    const QByteArray digits = text.trimmed();
    // With size 32, exactly 64 digits are needed; 63 or 65 give an empty result.
    if (digits.size() != 2 * size)
        return {};
    // Each character is checked by hand because QByteArray::fromHex skips invalid characters
    // rather than failing.
    for (const char c : digits) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return {};
    }
    return QByteArray::fromHex(digits);
}

QByteArray UpdateSignature::toHexLine(const QByteArray &bytes)
{
    return bytes.toHex() + '\n';
}

QByteArray UpdateSignature::secretSeedFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A key file holds one line; anything much longer is not one.
    QByteArray text = file.read(4 * secretSeedSize);
    const QByteArray seed = fromHex(text, secretSeedSize);
    // Zeroes the text copy of the seed, which would otherwise stay in freed memory.
    text.fill('\0');
    return seed;
}

} // namespace marovane
