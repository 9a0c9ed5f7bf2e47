#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marovane {

// What a publisher signs for one release file: the product, the platform it runs on, its version,
// and the size and SHA-256 of its bytes. The signature covers the whole description, so a service
// cannot pass off an older build, another platform's build or another product's file as the version
// it announces. Written as "<file>.manifest" beside the file, in lines of "name=value":
//
//     product=Marovane
//     platform=linux-x86_64
//     version=1.5
//     size=123456
//     sha256=<64 hexadecimal digits>
//     signature=<128 hexadecimal digits: Ed25519 over every byte before this line>
struct UpdateManifest
{
    QString product;
    QString platform;
    QString version;
    qint64 size = 0;
    QByteArray sha256; // the 32 digest bytes

    // A manifest is a few short lines; anything larger is not one.
    static constexpr qint64 sizeLimit = 4096;

    // The platform this program was built for, as manifests name it ("linux-x86_64").
    static QString thisPlatform();
    // The description of a file's bytes.
    static UpdateManifest describe(
        const QByteArray &file, const QString &product, const QString &platform, const QString &version);
    // The signed manifest as written to a file; empty when the seed cannot sign or a value is not
    // one a reader accepts.
    QByteArray signedText(const QByteArray &secretSeed) const;
    // The manifest in bytes, only when its signature holds for the key and every value is well formed;
    // otherwise empty with a plain-words reason in error.
    static std::optional<UpdateManifest> read(
        const QByteArray &bytes, const QByteArray &publicKey, QString *error);
    // Whether a file's bytes are the ones described.
    bool describes(const QByteArray &file) const;

private:
    QByteArray lines() const;
    bool wellFormed() const;
};

} // namespace marovane
