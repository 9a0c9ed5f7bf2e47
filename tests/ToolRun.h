#pragma once

// Runs a command-line program of the project and collects what it printed.

#include "TestFiles.h"

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace marovane::test {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits in an event loop, so that servers living in the test process keep answering the program.
inline Run runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace marovane::test
