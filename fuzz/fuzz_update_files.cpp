// What the updater reads from outside: the signed manifest of a download (lines of values and a
// signature checked with the publisher's key) and its own command-line arguments.
//
// Input: the manifest file's bytes, then the updater's arguments, separated by "\n~~~\n". No text
// of the fuzzer passes as a manifest without the secret seed, while any file signed with it reads
// back as described; a signature text is accepted only in its exact form; arguments are accepted
// only with a web address and the client's own program file name.

#include "FuzzSupport.h"

#include "UpdateManifest.h"
#include "UpdateRequest.h"
#include "UpdateSignature.h"
#include "common/ProgramFiles.h"

namespace {

using namespace marovane;

UpdateSignature::KeyPair keys;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    if (!UpdateSignature::ready())
        fuzz::fail("the crypto library starts");
    keys = UpdateSignature::generateKeyPair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size);
    const QByteArray &manifestFile = parts.first();
    QString refused;
    MAROVANE_FUZZ_CHECK(
        !UpdateManifest::read(manifestFile, keys.publicKey, &refused) && !refused.isEmpty(), manifestFile);
    if (!manifestFile.isEmpty()) {
        const QByteArray signedManifest = UpdateManifest::describe(
            manifestFile, QStringLiteral("Marovane"), QStringLiteral("linux-x86_64"), QStringLiteral("1.5"))
                                              .signedText(keys.secretSeed);
        const std::optional<UpdateManifest> back
            = UpdateManifest::read(signedManifest, keys.publicKey, &refused);
        MAROVANE_FUZZ_CHECK(back && back->describes(manifestFile) && back->version == u"1.5", manifestFile);
    }
    const QByteArray signature = UpdateSignature::fromHex(manifestFile, UpdateSignature::signatureSize);
    if (!signature.isEmpty()) {
        MAROVANE_FUZZ_CHECK(signature.size() == UpdateSignature::signatureSize, manifestFile);
        MAROVANE_FUZZ_CHECK(
            manifestFile.trimmed().size() == 2 * UpdateSignature::signatureSize, manifestFile);
        // Without the secret seed no text of the fuzzer signs these bytes.
        MAROVANE_FUZZ_CHECK(!UpdateSignature::verify(manifestFile, signature, keys.publicKey), manifestFile);
    }
    (void)UpdateSignature::fromHex(manifestFile, UpdateSignature::publicKeySize);

    QStringList arguments;
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments.append(QString::fromUtf8(parts.at(i)));
    QString error;
    const std::optional<UpdateRequest> request = UpdateRequest::fromArguments(arguments, &error);
    if (!request) {
        MAROVANE_FUZZ_CHECK(!error.isEmpty(), QByteArray());
        return 0;
    }
    // Only the client's own program is ever replaced.
    const QString name = request->executableName;
    MAROVANE_FUZZ_CHECK(isOwnProgramFileName(name), name.toUtf8());
    const QString scheme = request->address.scheme();
    MAROVANE_FUZZ_CHECK(scheme == u"http" || scheme == u"https", request->address.toEncoded());
    MAROVANE_FUZZ_CHECK(!request->address.host().isEmpty(), request->address.toEncoded());
    return 0;
}
