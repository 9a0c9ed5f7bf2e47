// marovane-sign: makes the publisher's key pair and signs release files, writing "<file>.sig" with
// the Ed25519 signature of the file's bytes as 128 hexadecimal digits, as the updater expects.
#include "UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

using namespace marovane;

namespace {

const char usage[] = "usage:\n"
                     "  marovane-sign keygen SECRET-KEY-FILE   make a key pair; prints the public key\n"
                     "  marovane-sign public SECRET-KEY-FILE   print the public key of a secret key\n"
                     "  marovane-sign sign SECRET-KEY-FILE FILE  write FILE.sig\n"
                     "  marovane-sign verify PUBLIC-KEY-HEX FILE check FILE.sig\n"
                     "The public key goes into the protocol configuration file as publisherKey=<hex>.\n"
                     "Keep the secret key file private; it never belongs in the repository.\n";

int fail(const QString &message)
{
    QTextStream(stderr) << "marovane-sign: " << message << '\n';
    return 1;
}

bool readFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return file.error() == QFile::NoError;
}

// The secret seed is written readable by its owner only and never over an existing key.
bool writeSecret(const QString &path, const QByteArray &seed)
{
    if (QFile::exists(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QByteArray line = UpdateSignature::toHexLine(seed);
    const bool written = file.write(line) == line.size() && file.commit();
    line.fill('\0');
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    QTextStream out(stdout);
    if (!UpdateSignature::ready())
        return fail(QStringLiteral("the crypto library cannot start"));

    if (command == QLatin1String("keygen") && args.size() == 2) {
        UpdateSignature::KeyPair pair = UpdateSignature::generateKeyPair();
        if (!writeSecret(args.at(1), pair.secretSeed))
            return fail(QStringLiteral("cannot write %1 (it must not exist yet)").arg(args.at(1)));
        pair.secretSeed.fill('\0');
        out << "publisherKey=" << pair.publicKey.toHex() << '\n';
        return 0;
    }
    if (command == QLatin1String("public") && args.size() == 2) {
        const QByteArray seed = UpdateSignature::secretSeedFromFile(args.at(1));
        if (seed.isEmpty())
            return fail(QStringLiteral("%1 is not a secret key file").arg(args.at(1)));
        out << "publisherKey=" << UpdateSignature::publicKeyOf(seed).toHex() << '\n';
        return 0;
    }
    if (command == QLatin1String("sign") && args.size() == 3) {
        QByteArray seed = UpdateSignature::secretSeedFromFile(args.at(1));
        if (seed.isEmpty())
            return fail(QStringLiteral("%1 is not a secret key file").arg(args.at(1)));
        QByteArray data;
        if (!readFile(args.at(2), &data))
            return fail(QStringLiteral("cannot read %1").arg(args.at(2)));
        const QByteArray signature = UpdateSignature::sign(data, seed);
        seed.fill('\0');
        QSaveFile sig(args.at(2) + QStringLiteral(".sig"));
        const QByteArray line = UpdateSignature::toHexLine(signature);
        if (signature.isEmpty() || !sig.open(QIODevice::WriteOnly) || sig.write(line) != line.size()
            || !sig.commit())
            return fail(QStringLiteral("cannot write %1.sig").arg(args.at(2)));
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() == 3) {
        const QByteArray key
            = UpdateSignature::fromHex(args.at(1).toLatin1(), UpdateSignature::publicKeySize);
        if (key.isEmpty())
            return fail(QStringLiteral("the public key must be 64 hexadecimal digits"));
        QByteArray data;
        QByteArray text;
        if (!readFile(args.at(2), &data) || !readFile(args.at(2) + QStringLiteral(".sig"), &text))
            return fail(QStringLiteral("cannot read %1 or %1.sig").arg(args.at(2)));
        const QByteArray signature = UpdateSignature::fromHex(text, UpdateSignature::signatureSize);
        if (!UpdateSignature::verify(data, signature, key))
            return fail(QStringLiteral("%1.sig does not match %1 and this key").arg(args.at(2)));
        out << "good signature\n";
        return 0;
    }
    QTextStream(stderr) << usage;
    return 2;
}
