#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// Starts another program without waiting for it. The program gets its arguments one by one, never
// through a shell, so no value can change what is run. Tests install their own to see what would run.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // True when the program has been started. An empty working directory keeps the current one.
    virtual bool launch(const QString &program, const QStringList &arguments, const QString &workingDirectory)
        = 0;
};

class DetachedLauncher final : public ProgramLauncher
{
public:
    bool launch(
        const QString &program, const QStringList &arguments, const QString &workingDirectory) override;
};

} // namespace marovane
