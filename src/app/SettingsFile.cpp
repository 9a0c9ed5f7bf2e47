#include "SettingsFile.h"

#include "AppLog.h"
#include "common/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marovane {

namespace {

// One line of the file with its own line end, so untouched lines are written back unchanged.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

// The text of a line, decoded without the CRs and LF at its end (the text is trimmed anyway): a line
// ending in half a GBK character would otherwise take a CR as that character's second byte and read
// differently once a write adds a line end.
QString lineText(const QByteArray &line)
{
    qsizetype size = line.size();
    while (size > 0 && (line.at(size - 1) == '\n' || line.at(size - 1) == '\r'))
        --size;
    return fromGbk(line.first(size)).trimmed();
}

// The section name of a header line "[name]", or a null text for any other line.
QString sectionName(const QByteArray &line)
{
    const QString text = lineText(line);
    if (!text.startsWith(u'['))
        return {};
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
        return {};
    return text.mid(1, close - 1).trimmed();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isKeyLine(const QByteArray &line, const QString &key)
{
    const QString text = lineText(line);
    const qsizetype equals = text.indexOf(u'=');
    return equals > 0 && sameName(text.left(equals).trimmed(), key);
}

struct Location
{
    qsizetype header = -1; // index of the section's header line
    qsizetype key = -1; // index of the key's line
    qsizetype last = -1; // last line of the section that is not blank
};

Location locate(const QList<QByteArray> &lines, const QString &section, const QString &key)
{
    Location at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = sectionName(lines[i]);
        if (at.header < 0) {
            if (!name.isNull() && sameName(name, section))
                at.header = at.last = i;
            continue;
        }
        if (!name.isNull())
            break; // the next section
        if (!lineText(lines[i]).isEmpty())
            at.last = i;
        if (at.key < 0 && isKeyLine(lines[i], key))
            at.key = i;
    }
    return at;
}

QByteArray lineEnd(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    if (line.endsWith('\n'))
        return "\n";
    return {};
}

constexpr qint64 readPart = 16 * 1024;

void refuse(const QString &path, const char *problem)
{
    qCWarning(lcStartup) << "the settings file" << path << problem << "- it is neither read nor written";
}

#ifndef Q_OS_WIN
// Writes all bytes, going on after a partial write or an interrupted call.
bool writeFully(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Puts `bytes` in place of the file at `path` in one step: they go to a new file beside it, made
// here and never opened through a link, which then takes the name. A rename replaces the name itself,
// so a link put at `path` meanwhile is replaced, never written through. Only the owner may write the
// new file; it keeps the old file's other permissions (`mode`, or the file mode mask's for a new file).
bool replaceFile(const QString &path, const QByteArray &bytes, mode_t mode, bool keepMode)
{
    const QFileInfo target(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(target.dir().filePath(
            QStringLiteral(".%1.%2.new")
                .arg(target.fileName(), QString::number(QRandomGenerator::global()->generate(), 16))));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat created
    {
    };
    bool written = ::fstat(fd, &created) == 0;
    const mode_t wanted = (keepMode ? mode : created.st_mode) & 07777 & ~mode_t(S_IWGRP | S_IWOTH);
    written = written && ::fchmod(fd, wanted) == 0 && writeFully(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
#endif

#ifdef Q_OS_WIN
void setAttributes(const QString &path, DWORD attributes)
{
    SetFileAttributesW(reinterpret_cast<const wchar_t *>(path.utf16()), attributes);
}
#endif

} // namespace

SettingsFile::SettingsFile(const QString &path, const QString &section)
    : filePath(path)
    , section(section)
{
}

std::optional<QByteArray> SettingsFile::contents(Facts *facts) const
{
#ifndef Q_OS_WIN
    // Opened without following a link and without waiting for a writer (a FIFO); every check is then
    // made on the file that was opened, so nothing can be swapped in between.
    const int fd = ::open(
        QFile::encodeName(filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return QByteArray(); // no file yet: a write creates the user's own
        refuse(filePath, errno == ELOOP ? "is a link" : std::strerror(errno));
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(filePath, "cannot be read");
        return std::nullopt;
    }
    struct stat info
    {
    };
    const char *problem = ::fstat(fd, &info) != 0   ? "cannot be examined"
        : !S_ISREG(info.st_mode)                    ? "is no plain file"
        : info.st_uid != ::getuid()                 ? "belongs to another user"
        : (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "can be written by other users"
        : info.st_size > sizeLimit                  ? "is larger than 1 MB"
                                                    : nullptr;
    if (facts) {
        facts->mode = info.st_mode;
        facts->readOnly = (info.st_mode & S_IWUSR) == 0;
    }
#else
    QFile file(filePath);
    if (!file.exists())
        return QByteArray();
    const char *problem = !file.open(QIODevice::ReadOnly) ? "cannot be read"
        : file.size() > sizeLimit                         ? "is larger than 1 MB"
                                                          : nullptr;
#endif
    if (problem) {
        refuse(filePath, problem);
        return std::nullopt;
    }
    // Read in small parts up to one byte past the limit: a file that grew after it was examined is not
    // taken either, and no buffer of the limit's size is set aside for a file of a few lines.
    QByteArray bytes;
    while (bytes.size() <= sizeLimit) {
        const QByteArray part = file.read(qMin<qint64>(readPart, sizeLimit + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (bytes.size() > sizeLimit) {
        refuse(filePath, "is larger than 1 MB");
        return std::nullopt;
    }
    if (facts)
        facts->exists = true;
    return bytes;
}

bool SettingsFile::isUsable() const
{
    return contents().has_value();
}

QString SettingsFile::read(const QString &key, const QString &fallback) const
{
    const std::optional<QByteArray> bytes = contents();
    if (!bytes)
        return fallback;
    const QList<QByteArray> lines = splitLines(*bytes);
    const Location at = locate(lines, section, key);
    if (at.key < 0)
        return fallback;
    const QString text = lineText(lines[at.key]);
    QString value = text.mid(text.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

bool SettingsFile::write(const QString &key, const QString &value) const
{
    Facts facts;
    const std::optional<QByteArray> bytes = contents(&facts);
    // A file its owner made read-only is left as it is, as is one that is not read at all.
    if (!bytes || (facts.exists && facts.readOnly))
        return false;
    QList<QByteArray> lines = splitLines(*bytes);
    const Location at = locate(lines, section, key);
    const QByteArray keyLine = toGbk(key) + '=' + toGbk(value);
    if (at.key >= 0) {
        QByteArray end = lineEnd(lines[at.key]);
        lines[at.key] = keyLine + end;
    } else if (at.header >= 0) {
        if (lineEnd(lines[at.last]).isEmpty())
            lines[at.last] += "\r\n";
        lines.insert(at.last + 1, keyLine + "\r\n");
    } else {
        if (!lines.isEmpty() && lineEnd(lines.last()).isEmpty())
            lines.last() += "\r\n";
        lines.append('[' + toGbk(section) + "]\r\n");
        lines.append(keyLine + "\r\n");
    }

#ifndef Q_OS_WIN
    return replaceFile(filePath, lines.join(), facts.mode, facts.exists);
#else
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Only the owner writes it, whatever the process's file mode mask allows.
    if (!file.setPermissions(file.permissions() & ~(QFile::WriteGroup | QFile::WriteOther)))
        return false;
    for (const QByteArray &line : std::as_const(lines))
        file.write(line);
    // Replacing a hidden file can be refused; the attribute is set again below.
    setAttributes(filePath, FILE_ATTRIBUTE_NORMAL);
    const bool written = file.commit();
    hide();
    return written;
#endif
}

void SettingsFile::hide() const
{
#ifdef Q_OS_WIN
    if (QFile::exists(filePath))
        setAttributes(filePath, FILE_ATTRIBUTE_HIDDEN);
#endif
}

} // namespace marovane
