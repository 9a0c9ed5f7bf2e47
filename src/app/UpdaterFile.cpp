/*
 * Builds the updater's path in the executable's folder, with ".exe" on Windows, and deletes a
 * leftover updater there.
 */
#include "UpdaterFile.h"

#include <QDir>
#include <QFile>

namespace marovane {

QString updaterPathIn(const QString &executableFolder)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("更新器.exe");
#else
    const QString name = QStringLiteral("更新器");
#endif
    return QDir(executableFolder).filePath(name);
}

void removeLeftoverUpdater(const QString &path)
{
    QFile::remove(path);
}

} // namespace marovane
