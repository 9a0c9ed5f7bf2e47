// marovane-sign: makes the publisher's key pair and signs release files, writing "<file>.manifest":
// product, platform, version, size and SHA-256 of the file, signed with Ed25519, as the updater expects.
#include "UpdateManifest.h"
#include "UpdateSignature.h"
#include "common/Version.h"
#include "common/VersionText.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

using namespace marovane;

namespace {

// Commands and their argument counts must match exactly; any other combination prints this text
// and makes the program exit with status 2.
const char usage[] = "usage:\n"
                     "  marovane-sign keygen SECRET-KEY-FILE   make a key pair; prints the public key\n"
                     "  marovane-sign public SECRET-KEY-FILE   print the public key of a secret key\n"
                     "  marovane-sign sign SECRET-KEY-FILE FILE VERSION [PLATFORM]\n"
                     "                                         write FILE.manifest for that version of the\n"
                     "                                         program (PLATFORM: this one when not given)\n"
                     "  marovane-sign verify PUBLIC-KEY-HEX FILE check FILE.manifest and print it\n"
                     "The public key goes into the protocol configuration file as publisherKey=<hex>.\n"
                     "Keep the secret key file private; it never belongs in the repository.\n";

// Returns 1 so that main can report a failed command with `return fail(...)` in one step, keeping
// exit status 2 for wrong usage.
int fail(const QString &message)
{
    QTextStream(stderr) << "marovane-sign: " << message << '\n';
    return 1;
}

// Returns false when the file cannot be opened or a read error occurs; `content` may already hold
// partial data in the second case.
bool readFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    // `readAll` returns whatever it managed to read, so the error state is checked afterwards to
    // tell a complete read from a cut-off one.
    return file.error() == QFile::NoError;
}

// The secret seed is written readable by its owner only and never over an existing key.
bool writeSecret(const QString &path, const QByteArray &seed)
{
    // This check is what refuses to overwrite a key; `QSaveFile` on its own would replace an
    // existing file on commit.
    if (QFile::exists(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The owner-only permissions are set before any key byte is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QByteArray line = UpdateSignature::toHexLine(seed);
    const bool written = file.write(line) == line.size() && file.commit();
    // The hex copy of the seed is overwritten once it is written, whether or not the commit
    // succeeded.
    line.fill('\0');
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Drops the program name so that `args` index 0 is the command; `value(0)` yields an empty
    // string when no command was given.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    QTextStream out(stdout);
    // Every command needs the crypto library, so it is checked before any argument is looked at.
    if (!UpdateSignature::ready())
        return fail(QStringLiteral("the crypto library cannot start"));

    if (command == QLatin1String("keygen") && args.size() == 2) {
        UpdateSignature::KeyPair pair = UpdateSignature::generateKeyPair();
        if (!writeSecret(args.at(1), pair.secretSeed))
            return fail(QStringLiteral("cannot write %1 (it must not exist yet)").arg(args.at(1)));
        // The seed is wiped as soon as it is on disk; only the public key is printed, in the form
        // the protocol configuration file expects.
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
    if (command == QLatin1String("sign") && (args.size() == 4 || args.size() == 5)) {
        const QString version = args.at(3);
        // `value(4, ...)` uses this build's platform name when only four arguments were given.
        const QString platform = args.value(4, UpdateManifest::thisPlatform());
        // The version is checked before the secret key is read, so a mistyped version never loads
        // the key.
        if (!isVersionText(version))
            return fail(
                QStringLiteral("the version must be digits and dots, at most %1 characters, not \"%2\"")
                    .arg(versionTextLimit)
                    .arg(version));
        QByteArray seed = UpdateSignature::secretSeedFromFile(args.at(1));
        if (seed.isEmpty())
            return fail(QStringLiteral("%1 is not a secret key file").arg(args.at(1)));
        QByteArray data;
        if (!readFile(args.at(2), &data))
            return fail(QStringLiteral("cannot read %1").arg(args.at(2)));
        // `signedText` returns empty when the manifest is not well-formed, for example for an
        // empty file (size 0) or a platform name not matching the allowed name pattern; the
        // failure message below covers both cases.
        const QByteArray manifest
            = UpdateManifest::describe(data, QString::fromLatin1(productNameText), platform, version)
                  .signedText(seed);
        // The seed is wiped right after signing, before the early return that follows.
        seed.fill('\0');
        if (manifest.isEmpty())
            return fail(
                QStringLiteral("cannot sign %1 (an empty file, or a platform name with odd characters)")
                    .arg(args.at(2)));
        // `QSaveFile` writes to a temporary file and replaces any earlier `FILE.manifest` only on
        // a successful commit, so a failed write leaves the old manifest intact.
        QSaveFile file(args.at(2) + QStringLiteral(".manifest"));
        if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size() || !file.commit())
            return fail(QStringLiteral("cannot write %1.manifest").arg(args.at(2)));
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() == 3) {
        // An empty result is treated as a malformed key, whatever the hex text contained.
        const QByteArray key
            = UpdateSignature::fromHex(args.at(1).toLatin1(), UpdateSignature::publicKeySize);
        if (key.isEmpty())
            return fail(QStringLiteral("the public key must be 64 hexadecimal digits"));
        QByteArray data;
        QByteArray text;
        if (!readFile(args.at(2), &data) || !readFile(args.at(2) + QStringLiteral(".manifest"), &text))
            return fail(QStringLiteral("cannot read %1 or %1.manifest").arg(args.at(2)));
        QString error;
        // The reason `read` stores in `error` is not printed; every refusal is reported as a
        // signature mismatch.
        const std::optional<UpdateManifest> manifest = UpdateManifest::read(text, key, &error);
        if (!manifest)
            return fail(QStringLiteral("%1.manifest is not signed with this key").arg(args.at(2)));
        // The signature alone only vouches for the manifest text; this step ties it to FILE by
        // comparing size and SHA-256.
        if (!manifest->describes(data))
            return fail(QStringLiteral("%1 is not the file %1.manifest describes").arg(args.at(2)));
        out << "good signature: " << manifest->product << ' ' << manifest->version << " for "
            << manifest->platform << '\n';
        return 0;
    }
    // Exit status 2 separates wrong usage from a command that ran and failed (status 1).
    QTextStream(stderr) << usage;
    return 2;
}
