/*
 * Stands in for the program launcher so tests can see what would have been started: each launch
 * request is stored in order and, when an event list is attached, noted there too. Two helpers
 * read and write whole files.
 */
#pragma once

#include "ProgramLauncher.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

namespace marovane {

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
        // Tests set result to false to make every launch report failure.
        return result;
    }
    QStringList programs() const
    {
        QStringList names;
        for (const Call &call : calls)
            names.append(call.program);
        return names;
    }

    QList<Call> calls;
    bool result = true;
    QStringList *events = nullptr; // when set, each start is noted there too
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unopenable file and an empty file both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // WriteOnly truncates the file first; true only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace marovane
