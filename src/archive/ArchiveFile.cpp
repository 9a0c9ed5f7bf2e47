/*
 * Checks, identifies and renames the archive file and its SQLite companions on disk. whyNotOwn
 * vets the file and its companions before use, identity lets a caller compare the file that was
 * checked with the one opened, and moveAside renames a file out of the way under a free name,
 * taking its companions along.
 */
#include "ArchiveFile.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marovane {

QStringList ArchiveFile::companions(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

QString ArchiveFile::whyNotOwn(const QString &path)
{
#ifndef Q_OS_WIN
    // lstat rather than stat, so a symbolic link is examined as itself and fails S_ISREG; the
    // first problem found, file before companions, is returned.
    for (const QString &file : QStringList {path} + companions(path)) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(file).constData(), &info) != 0)
            continue; // missing: SQLite makes the user's own
        const char *problem = !S_ISREG(info.st_mode)    ? "is no plain file"
            : info.st_uid != ::getuid()                 ? "belongs to another user"
            : (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "can be written by other users"
                                                        : nullptr;
        if (problem)
            return file + u' ' + QLatin1String(problem);
    }
#else
    Q_UNUSED(path)
#endif
    return {};
}

QString ArchiveFile::identity(const QString &path)
{
#ifndef Q_OS_WIN
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Device and inode as "dev:ino", so a file replaced at the same path gets another identity; on
    // Windows only the absolute path is compared.
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
#else
    const QFileInfo info(path);
    return info.exists() ? info.absoluteFilePath() : QString();
#endif
}

QString ArchiveFile::moveAside(const QString &path, const QString &reason, const QDateTime &when)
{
    const QString stem = path + u'.' + reason + u'-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    // isSymLink also counts a dangling link as taken, which exists() misses; suffixes start at -2.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        // Gives up once the stem and stem-2 to stem-1000 are all taken.
        if (n > 1000)
            return {};
        target = stem + u'-' + QString::number(n);
    }
    if (!QFile::rename(path, target))
        return {};
    // A journal left beside the new file would be read into it: the companions go along.
    const QStringList from = companions(path);
    const QStringList to = companions(target);
    for (qsizetype i = 0; i < from.size(); ++i) {
        // A companion that cannot be renamed is deleted instead of being left beside `path`.
        if (QFileInfo::exists(from.at(i)) && !QFile::rename(from.at(i), to.at(i)))
            QFile::remove(from.at(i));
    }
    return target;
}

} // namespace marovane
