#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marovane {

// The program update the service offers: one file, served under its own name, and its signed
// manifest, served under the same name followed by ".manifest". By default the manifest is the file
// "<update file>.manifest" beside it; a service that signs the file itself hands it over instead.
class UpdateFiles final
{
public:
    UpdateFiles() = default;
    explicit UpdateFiles(QString filePath);

    bool isOffered() const { return !path.isEmpty(); }
    // False with a message when the update file cannot be read.
    bool check(QString *error) const;
    // The name the file is served under (its file name).
    QString fileName() const;
    QString manifestName() const { return fileName() + QStringLiteral(".manifest"); }
    void setManifest(QByteArray manifest) { givenManifest = std::move(manifest); }

    // What is served under a name: the file, its manifest, or nothing.
    std::optional<QByteArray> content(const QString &name) const;

private:
    QString path;
    std::optional<QByteArray> givenManifest;
};

} // namespace marovane
