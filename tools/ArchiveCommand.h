#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// What marovane-plan does with --archive FILE: imports draws into the archive (history files or CSV
// files, in the order given), then writes the archive's draws, its live record, the trend figures and
// the record's figures as CSV files.
struct ArchiveCommand
{
    QString archive;
    QStringList imports;
    QString drawsCsv; // empty: not written
    QString recordCsv;
    QString trendsCsv;
    qint32 trendDraws = 0; // the newest draws the trend figures cover; 0: all
    QString figuresCsv;

    bool writes() const
    {
        return !drawsCsv.isEmpty() || !recordCsv.isEmpty() || !trendsCsv.isEmpty() || !figuresCsv.isEmpty();
    }
};

// Carries the command out; false with `error` at the first step that fails. `report` says what the
// imports did.
bool runArchiveCommand(const ArchiveCommand &command, QString &report, QString &error);

} // namespace marovane
