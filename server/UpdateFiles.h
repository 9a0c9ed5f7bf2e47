#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marovane {

// The program update the service offers: one file, served under its own name, and its detached
// signature, served under the same name followed by ".sig". By default the signature is the file
// "<update file>.sig" beside it; a service that signs the file itself hands it over instead.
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
    QString signatureName() const { return fileName() + QStringLiteral(".sig"); }
    void setSignature(QByteArray signature) { givenSignature = std::move(signature); }

    // What is served under a name: the file, its signature, or nothing.
    std::optional<QByteArray> content(const QString &name) const;

private:
    QString path;
    std::optional<QByteArray> givenSignature;
};

} // namespace marovane
