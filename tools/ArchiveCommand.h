#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// What marovane-plan does with --archive FILE: imports draws into the archive (history files or CSV
// files, in the order given), then writes the archive's draws and its live record as CSV files.
struct ArchiveCommand
{
    QString archive;
    QStringList imports;
    QString drawsCsv; // empty: not written
    QString recordCsv;
};

// Carries the command out; false with `error` at the first step that fails. `report` says what the
// imports did.
bool runArchiveCommand(const ArchiveCommand &command, QString &report, QString &error);

} // namespace marovane
