#pragma once

#include "common/ProgramLauncher.h"

#include <QList>
#include <QStringList>

namespace marovane::test {

// Notes what would be started instead of starting it.
class RecordingLauncher final : public ProgramLauncher
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool launch(
        const QString &program, const QStringList &arguments, const QString &workingDirectory) override
    {
        calls.append({program, arguments, workingDirectory});
        if (events)
            events->append(QStringLiteral("launch:") + program);
        return result;
    }
    QStringList programs() const
    {
        QStringList names;
        for (const Call &call : calls)
            names.append(call.program);
        return names;
    }
    // Each start as the program followed by its arguments.
    QList<QStringList> commandLines() const
    {
        QList<QStringList> lines;
        for (const Call &call : calls)
            lines.append(QStringList {call.program} + call.arguments);
        return lines;
    }

    QList<Call> calls;
    bool result = true;
    QStringList *events = nullptr; // when set, each start is noted there too
};

} // namespace marovane::test
