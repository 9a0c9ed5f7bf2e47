#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace marovane {

// The archive file on disk beside the settings file, with the rules the settings file follows: only
// the user's own plain file that no one else can write is used, so that a file or link planted in a
// shared folder can neither be read as the user's archive nor make a write land on another file.
// SQLite keeps companions beside the file ("-wal", "-shm", "-journal"); they must pass too.
namespace ArchiveFile {

// The names SQLite gives the companions of `path`.
QStringList companions(const QString &path);

// Empty when `path` and its companions are missing or the user's own plain files; otherwise why
// they are not used ("is no plain file", "belongs to another user", ...), naming the file.
QString whyNotOwn(const QString &path);

// The identity of the file at `path` (device and inode; none when missing), to see that the file
// SQLite opened is the one that was checked.
QString identity(const QString &path);

// Moves `path` and its companions aside, to "<path>.<reason>-<yyyyMMdd-HHmmss>" (with "-2", "-3"
// ... when that is taken), keeping them. The name of the moved file; empty when it could not be moved.
QString moveAside(const QString &path, const QString &reason, const QDateTime &when);

} // namespace ArchiveFile

} // namespace marovane
