/*
 * Serves the update file and its manifest by name, reading the file from disk again on every
 * request; a manifest handed over with setManifest takes the place of the one on disk.
 */
#include "UpdateFiles.h"

#include <QFile>
#include <QFileInfo>

namespace marovane {

namespace {

// An unopenable file gives nullopt, which the caller serves as nothing.
std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

UpdateFiles::UpdateFiles(QString filePath)
    : path(std::move(filePath))
{
}

bool UpdateFiles::check(QString *error) const
{
    // Offering no update at all is not an error.
    if (!isOffered())
        return true;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("cannot read the update file %1").arg(path);
        return false;
    }
    return true;
}

QString UpdateFiles::fileName() const
{
    return isOffered() ? QFileInfo(path).fileName() : QString();
}

std::optional<QByteArray> UpdateFiles::content(const QString &name) const
{
    if (!isOffered() || name.isEmpty())
        return std::nullopt;
    // Only these two names are served: a request can never reach another file.
    if (name == fileName())
        return readAll(path);
    // A manifest given through setManifest wins; otherwise the ".manifest" file beside the update
    // is read.
    if (name == manifestName())
        return givenManifest ? givenManifest : readAll(path + QStringLiteral(".manifest"));
    return std::nullopt;
}

} // namespace marovane
