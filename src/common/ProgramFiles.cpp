/*
 * Names the files an update leaves beside the client's program, tidies them after an interrupted
 * update, and judges whether a folder may hold a program the updater replaces. The name functions
 * build and recognise the replacement and backup names that removeUpdateLeftovers then looks for.
 * Before any file is deleted or renamed, entryAt checks it without following links; on Unix it
 * accepts only plain files owned by the effective user. programFolderProblem resolves links first,
 * then runs its checks in order and returns the first reason found.
 */
#include "ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marovane {

namespace {

// Other covers links, folders, other users' files and any lookup that fails for a reason besides a
// missing entry, so callers leave such an entry alone.
enum class Entry { Missing, OwnFile, Other };

// What is at `path`, links not followed: nothing, the user's own plain file (with its size), or
// something else.
Entry entryAt(const QString &path, qint64 *size = nullptr)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    // lstat describes a link itself, never its target.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Other;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return Entry::Other;
    if (size)
        *size = info.st_size;
#else
    // A dangling link reports exists() as false, so the isSymLink test keeps it from counting as
    // Missing; ownership is not checked on these systems.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Entry::Missing;
    if (!info.isFile() || info.isSymLink())
        return Entry::Other;
    if (size)
        *size = info.size();
#endif
    return Entry::OwnFile;
}

// "/usr/bin" is below "/usr", but "/usrlocal" is not, because the character after the root must be
// '/'.
bool isBelow(const QString &path, const QString &root)
{
    return path == root || (path.startsWith(root) && path.at(root.size()) == u'/');
}

#ifdef Q_OS_UNIX
bool inOwnGroups(gid_t group)
{
    if (group == ::getegid())
        return true;
    // A size of 0 asks only for the number of supplementary groups.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    // A failed second call returns -1, so the loop finds nothing.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == group)
            return true;
    }
    return false;
}

// What the folder's permissions grant the running user, the owner's bits first as the system reads
// them; the superuser's power to write anyway does not count, so that a root-run client does not
// replace a program that its folder keeps from others.
bool permitsWriting(const struct stat &info)
{
    // Only the owner's bits count for the owner: a folder of mode 0577 refuses its owner even
    // though others may write.
    if (info.st_uid == ::geteuid())
        return (info.st_mode & S_IWUSR) != 0;
    if (inOwnGroups(info.st_gid))
        return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
}
#endif

} // namespace

// "Marovane" gives "Marovane.exe" on Windows and "marovane" elsewhere.
QString programFileName(const QString &executableName)
{
#ifdef Q_OS_WIN
    return executableName + QStringLiteral(".exe");
#else
    return executableName.toLower();
#endif
}

QString ownProgramFileName()
{
    return programFileName(QString::fromLatin1(executableNameText));
}

bool isOwnProgramFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return name.compare(ownProgramFileName(), Qt::CaseInsensitive) == 0;
#else
    return name == ownProgramFileName();
#endif
}

QString replacementFileName(const QString &program, quint32 suffix)
{
    // The suffix is written in lower-case hexadecimal without leading zeros: program "marovane"
    // with suffix 255 gives ".marovane.ff.new".
    return QStringLiteral(".%1.%2.new").arg(program, QString::number(suffix, 16));
}

bool isReplacementFileName(const QString &program, const QString &name)
{
    const QString head = u'.' + program + u'.';
    const QString tail = QStringLiteral(".new");
    if (!name.startsWith(head) || !name.endsWith(tail))
        return false;
    const QStringView digits = QStringView(name).sliced(head.size(), name.size() - head.size() - tail.size());
    // A quint32 needs at most 8 hexadecimal digits.
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    for (const QChar c : digits) {
        // Only lower case is accepted, as QString::number writes it, so ".marovane.FF.new" is
        // refused.
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString backupFileName(const QString &program)
{
    return program + QStringLiteral(".bak");
}

QStringList removeUpdateLeftovers(const QString &folder, const QString &program)
{
    QStringList done;
    const QDir dir(folder);
    // Hidden is needed because replacement names begin with a dot; sorting by name puts the log
    // lines in name order.
    const QStringList names
        = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // A removal that fails is not logged, and the file stays.
        if (isReplacementFileName(program, name) && entryAt(path) == Entry::OwnFile && QFile::remove(path))
            done.append(QStringLiteral("removed ") + name);
    }

    const QString backup = dir.filePath(backupFileName(program));
    const QString target = dir.filePath(program);
    // Without the user's own backup file, the program in place is not touched.
    if (entryAt(backup) != Entry::OwnFile)
        return done;
    qint64 size = 0;
    switch (entryAt(target, &size)) {
    case Entry::OwnFile:
        // Only a whole file is ever put in the program's place, so a program there is one; the check
        // of its size keeps the backup of a program that someone else emptied.
        if (size > 0 && QFile::remove(backup))
            done.append(QStringLiteral("removed ") + backupFileName(program));
        break;
    // With an error_code, rename does not throw; if it fails, the backup stays and nothing is
    // logged.
    case Entry::Missing: {
        std::error_code error;
        std::filesystem::rename(QFileInfo(backup).filesystemAbsoluteFilePath(),
            QFileInfo(target).filesystemAbsoluteFilePath(), error);
        if (!error)
            done.append(QStringLiteral("restored ") + program);
        break;
    }
    // A link, folder or another user's file in the program's place keeps the backup untouched.
    case Entry::Other:
        break;
    }
    return done;
}

bool isSystemFolder(const QString &canonicalPath, uint owner)
{
    static const std::array<QString, 7> systemRoots {QStringLiteral("/usr"), QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"),
        QStringLiteral("/libx32")};
    for (const QString &root : systemRoots) {
        if (isBelow(canonicalPath, root))
            return true;
    }
    // "/opt/tool" is a system folder only when the superuser owns it.
    return owner == 0 && isBelow(canonicalPath, QStringLiteral("/opt"));
}

QString programFolderProblem(const QString &folder)
{
    // canonicalFilePath is empty when the folder does not exist.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("does not exist");
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(canonical);
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("is no folder");
    if (isSystemFolder(canonical, info.st_uid))
        return QStringLiteral("is a system folder");
    // The mode bits alone miss a read-only mount, and faccessat alone would let the superuser
    // write anyway, so both checks are made.
    if (!permitsWriting(info))
        return QStringLiteral("is not the user's to write");
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral("cannot be written (a read-only file system?)");
#else
    const QFileInfo info(canonical);
    // No system-folder check is made here.
    if (!info.isDir() || !info.isWritable())
        return QStringLiteral("is not the user's to write");
#endif
    return {};
}

} // namespace marovane
