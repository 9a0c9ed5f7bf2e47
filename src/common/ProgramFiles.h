#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// The client's program file and the files an update keeps beside it. The updater replaces that one
// file and nothing else: the new version is first written as ".<program>.<hexadecimal digits>.new"
// in the program's folder and the old program is kept as "<program>.bak" until the new one has
// started.

// The identity's executableName, before the platform's form of it.
inline constexpr char executableNameText[] = "Marovane";

// The file name of a program called `executableName`: "Marovane.exe" on Windows; in lower case,
// "marovane", on other systems, whose programs are named so.
QString programFileName(const QString &executableName);
// The client's own: programFileName(executableNameText).
QString ownProgramFileName();
// Whether `name` is the client's own file name (without case on Windows, whose file names have none).
bool isOwnProgramFileName(const QString &name);

// Where a new version of `program` is written before it takes the program's place; `suffix` makes
// the name unique.
QString replacementFileName(const QString &program, quint32 suffix);
// Whether `name` has the form of replacementFileName for `program`.
bool isReplacementFileName(const QString &program, const QString &name);
// Where the old program waits while the new one starts.
QString backupFileName(const QString &program);

// Tidies `folder` after an update that was ended half-way: the user's own plain files of the form
// of replacementFileName are deleted, and so is the backup once the program in place is a whole
// file. When the program is missing (Windows moves it aside before the new one is put in place), the
// backup takes its place again. Any other file, a link, a folder or another user's file with such a
// name stays. Returns what was done, one line per file, for the log.
QStringList removeUpdateLeftovers(const QString &folder, const QString &program);

// Whether a folder is one of the system's, whose programs only the package manager replaces: below
// /usr, /bin, /sbin or /lib*, or below /opt and owned by the superuser (owner 0). `canonicalPath` is
// the folder with every link resolved.
bool isSystemFolder(const QString &canonicalPath, uint owner);
// Why the running user may not replace a program in `folder` through the updater: a system folder
// (links resolved), a folder whose permissions do not let the user write it (the superuser's power
// to write anyway does not count), one on a read-only file system, or no folder at all. Empty when
// the user may. On Windows the folder's access rules alone decide.
QString programFolderProblem(const QString &folder);

} // namespace marovane
