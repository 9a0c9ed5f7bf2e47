/*
 * Finds the configuration folder and, only when the arguments ask for it, creates it and makes it
 * the current folder.
 */
#include "StartFolder.h"

#include "AppLog.h"

#include <QDir>
#include <QStandardPaths>

namespace marovane {

QString userConfigFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("marovane"));
}

bool enterStartFolder(const QStringList &arguments)
{
    if (!arguments.contains(QLatin1String(inConfigFolderOption)))
        return true;
    const QString folder = userConfigFolder();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        qCWarning(lcStartup) << "cannot work in the configuration folder" << folder;
        return false;
    }
    return true;
}

} // namespace marovane
