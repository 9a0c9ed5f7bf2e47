/*
 * Turns a release file into a five-line `name=value` text (product, platform, version, size and
 * SHA-256 in hex), signs exactly those bytes, and adds a final `signature=` line. `read` takes
 * such text apart in the reverse order: it finds the last signature line and verifies the bytes
 * before it with the publisher's key, and only then parses the fields. `wellFormed` is applied
 * both when signing and after reading, so the same rules hold on both sides. `describes` later
 * ties a downloaded file to an accepted manifest.
 */
#include "UpdateManifest.h"

#include "UpdateSignature.h"
#include "common/VersionText.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace marovane {

namespace {

const QByteArray signatureKey = QByteArrayLiteral("signature=");
// Length in bytes of a SHA-256 digest.
constexpr qsizetype digestSize = 32;

// Product and platform names: letters, digits and a few joiners, never empty.
bool isName(const QString &text)
{
    // Allows 1 to 64 characters starting with a letter or digit; `linux-x86_64` matches, while an
    // empty name or one starting with `.` does not.
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._+-]{0,63}")));
    return name.match(text).hasMatch();
}

} // namespace

QString UpdateManifest::thisPlatform()
{
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString system = QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("linux");
#else
    const QString system = QSysInfo::kernelType();
#endif
    // For example, `linux-x86_64` for a Linux build for x86-64; it uses the build's architecture,
    // not that of the machine running it.
    return system + u'-' + QSysInfo::buildCpuArchitecture();
}

UpdateManifest UpdateManifest::describe(
    const QByteArray &file, const QString &product, const QString &platform, const QString &version)
{
    return {
        product, platform, version, file.size(), QCryptographicHash::hash(file, QCryptographicHash::Sha256)};
}

QByteArray UpdateManifest::lines() const
{
    // The field order and the final newline are fixed because these exact bytes are what gets
    // signed and later verified.
    return "product=" + product.toUtf8() + "\nplatform=" + platform.toUtf8() + "\nversion=" + version.toUtf8()
        + "\nsize=" + QByteArray::number(size) + "\nsha256=" + sha256.toHex() + "\n";
}

bool UpdateManifest::wellFormed() const
{
    return isName(product) && isName(platform) && isVersionText(version) && size > 0
        && sha256.size() == digestSize;
}

QByteArray UpdateManifest::signedText(const QByteArray &secretSeed) const
{
    // Returns empty for a manifest that `read` would refuse, so nothing is signed that the updater
    // cannot accept.
    if (!wellFormed())
        return {};
    const QByteArray text = lines();
    const QByteArray signature = UpdateSignature::sign(text, secretSeed);
    if (signature.isEmpty())
        return {};
    return text + signatureKey + UpdateSignature::toHexLine(signature);
}

std::optional<UpdateManifest> UpdateManifest::read(
    const QByteArray &bytes, const QByteArray &publicKey, QString *error)
{
    const auto refuse = [error](const QString &reason) {
        *error = reason;
        return std::nullopt;
    };
    // The signature is checked before any value is looked at.
    const qsizetype at = bytes.lastIndexOf("\n" + signatureKey);
    if (bytes.size() > sizeLimit || at < 0)
        return refuse(QStringLiteral("更新说明不完整，没有发布者的签名。"));
    // Keeps the newline before `signature=`, matching the trailing newline `lines()` ends with, so
    // the verified bytes are the same bytes that were signed.
    const QByteArray text = bytes.left(at + 1);
    const QByteArray signature
        = UpdateSignature::fromHex(bytes.mid(at + 1 + signatureKey.size()), UpdateSignature::signatureSize);
    if (signature.isEmpty() || !UpdateSignature::verify(text, signature, publicKey))
        return refuse(QStringLiteral("更新说明没有通过签名核对：它可能已损坏，或者不是发布者发布的。"));

    // Signed: the publisher wrote it, so a value that does not read is a fault of the release.
    UpdateManifest manifest;
    QStringList seen;
    // `chopped(1)` drops the final newline so that `split` yields no empty last line.
    for (const QByteArray &line : text.chopped(1).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QString name = QString::fromUtf8(line.left(equals));
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        // A line without `=` has `equals` of -1; it is refused here, even though `left` and `mid`
        // above have already read it as a whole-line name.
        if (equals < 0 || seen.contains(name))
            return refuse(QStringLiteral("更新说明的格式不对。"));
        seen.append(name);
        if (name == u"product")
            manifest.product = value;
        else if (name == u"platform")
            manifest.platform = value;
        else if (name == u"version")
            manifest.version = value;
        else if (name == u"size") {
            bool number = false;
            manifest.size = value.toLongLong(&number);
            if (!number)
                return refuse(QStringLiteral("更新说明的格式不对。"));
        } else if (name == u"sha256")
            manifest.sha256 = UpdateSignature::fromHex(value.toLatin1(), digestSize);
        else
            return refuse(QStringLiteral("更新说明的格式不对。"));
    }
    // Every name was known and none repeated, so five entries mean all five fields are present.
    if (seen.size() != 5 || !manifest.wellFormed())
        return refuse(QStringLiteral("更新说明的格式不对。"));
    return manifest;
}

bool UpdateManifest::describes(const QByteArray &file) const
{
    // The size is compared first, so a file of the wrong length is refused without being hashed.
    return file.size() == size && QCryptographicHash::hash(file, QCryptographicHash::Sha256) == sha256;
}

} // namespace marovane
