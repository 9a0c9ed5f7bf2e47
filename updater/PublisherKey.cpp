#include "PublisherKey.h"

#include "UpdateSignature.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace marovane {

namespace {

const QString configFileName = QStringLiteral("protocol.ini");

} // namespace

QStringList PublisherKey::configPaths(const QString &folder)
{
    const QDir dir(folder);
    return {QDir::cleanPath(dir.filePath(configFileName)),
        QDir::cleanPath(dir.filePath(QStringLiteral("../share/marovane/") + configFileName))};
}

QByteArray PublisherKey::forExecutableFolder(const QString &folder)
{
    // The first file found is the shipped one; a key missing from it is not looked for elsewhere.
    for (const QString &path : configPaths(folder)) {
        if (QFileInfo(path).isFile())
            return fromConfigFile(path);
    }
    return {};
}

QByteArray PublisherKey::fromConfigFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    const QSettings settings(path, QSettings::IniFormat);
    return UpdateSignature::fromHex(
        settings.value(entryName()).toString().toLatin1(), UpdateSignature::publicKeySize);
}

} // namespace marovane
