/*
 * Starts a program through QProcess::startDetached and returns whether it started.
 */
#include "ProgramLauncher.h"

#include <QProcess>

namespace marovane {

bool DetachedLauncher::launch(
    const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

} // namespace marovane
