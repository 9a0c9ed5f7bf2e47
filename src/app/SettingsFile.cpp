#include "SettingsFile.h"

#include "AppLog.h"
#include "common/Gbk.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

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

bool SettingsFile::isOwnFile() const
{
#ifndef Q_OS_WIN
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(filePath).constData(), &info) != 0)
        return true; // no file yet: a write creates the user's own
    const char *problem = !S_ISREG(info.st_mode)    ? "is no plain file"
        : info.st_uid != ::getuid()                 ? "belongs to another user"
        : (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "can be written by other users"
                                                    : nullptr;
    if (problem) {
        qCWarning(lcStartup) << "the settings file" << filePath << problem
                             << "- it is neither read nor written";
        return false;
    }
#endif
    return true;
}

QString SettingsFile::read(const QString &key, const QString &fallback) const
{
    if (!isOwnFile())
        return fallback;
    const QList<QByteArray> lines = splitLines(readAll(filePath));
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
    if (!isOwnFile())
        return false;
    QList<QByteArray> lines = splitLines(readAll(filePath));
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

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Only the owner writes it, whatever the process's file mode mask allows.
    if (!file.setPermissions(file.permissions() & ~(QFile::WriteGroup | QFile::WriteOther)))
        return false;
    for (const QByteArray &line : std::as_const(lines))
        file.write(line);
#ifdef Q_OS_WIN
    // Replacing a hidden file can be refused; the attribute is set again below.
    setAttributes(filePath, FILE_ATTRIBUTE_NORMAL);
#endif
    const bool written = file.commit();
#ifdef Q_OS_WIN
    hide();
#endif
    return written;
}

void SettingsFile::hide() const
{
#ifdef Q_OS_WIN
    if (QFile::exists(filePath))
        setAttributes(filePath, FILE_ATTRIBUTE_HIDDEN);
#endif
}

} // namespace marovane
