// What the updater reads from outside: the signature file of a download (hex text, then checked
// against the file's bytes with the publisher's key) and its own command-line arguments.
//
// Input: the signature file's bytes, then the updater's arguments, separated by "\n~~~\n". A
// signature is accepted only in its exact form, and never for bytes it does not sign; arguments are
// accepted only with a web address and a plain file name.

#include "FuzzSupport.h"

#include "UpdateRequest.h"
#include "UpdateSignature.h"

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
    const QByteArray &signatureFile = parts.first();
    const QByteArray signature = UpdateSignature::fromHex(signatureFile, UpdateSignature::signatureSize);
    if (!signature.isEmpty()) {
        MAROVANE_FUZZ_CHECK(signature.size() == UpdateSignature::signatureSize, signatureFile);
        MAROVANE_FUZZ_CHECK(
            signatureFile.trimmed().size() == 2 * UpdateSignature::signatureSize, signatureFile);
        // Without the secret seed no text of the fuzzer signs these bytes.
        MAROVANE_FUZZ_CHECK(
            !UpdateSignature::verify(signatureFile, signature, keys.publicKey), signatureFile);
    }
    (void)UpdateSignature::fromHex(signatureFile, UpdateSignature::publicKeySize);

    QStringList arguments;
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments.append(QString::fromUtf8(parts.at(i)));
    QString error;
    const std::optional<UpdateRequest> request = UpdateRequest::fromArguments(arguments, &error);
    if (!request) {
        MAROVANE_FUZZ_CHECK(!error.isEmpty(), QByteArray());
        return 0;
    }
    const QString name = request->executableName;
    MAROVANE_FUZZ_CHECK(
        !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u".." && name != u".",
        name.toUtf8());
    const QString scheme = request->address.scheme();
    MAROVANE_FUZZ_CHECK(scheme == u"http" || scheme == u"https", request->address.toEncoded());
    MAROVANE_FUZZ_CHECK(!request->address.host().isEmpty(), request->address.toEncoded());
    return 0;
}
