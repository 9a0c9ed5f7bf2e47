// The settings file as a user or another program may have left it: read a key, write it, read it
// back. Properties: the value written is the value read; every other line of the file keeps its
// bytes (only the line of the key changes, or the key line, with its section header when that is
// missing, is added, the last line gaining the line end it lacked); other keys read as before.
//
// Input: the key, the value, then the file's bytes, separated by "\n~~~\n". A key or value that is
// not a plain single-line GBK text is replaced by a fixed one, since the program only writes such.
// A fourth piece "link" puts a link to the file in its place, and "large" makes the file one byte
// longer than the limit (with line ends after its bytes): such a file reads as missing for every key,
// is not written, and its bytes stay as they were.

#include "FuzzSupport.h"

#include "app/SettingsFile.h"
#include "common/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace marovane;

QTemporaryDir *folder = nullptr;

bool isPlainText(const QString &text, bool isKey)
{
    if (text.isEmpty() || text != text.trimmed() || fromGbk(toGbk(text)) != text)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace())
            return false;
    }
    if (isKey && (text.contains(u'=') || text.startsWith(u'[')))
        return false;
    // A value in quotes reads back without them.
    if (!isKey && text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'')
        && text.back() == text.front())
        return false;
    return true;
}

QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        result.append(bytes.mid(start, end - start));
        start = end;
    }
    return result;
}

// The names of key lines anywhere in the file, as the reader would see them.
QStringList keyNames(const QList<QByteArray> &fileLines)
{
    QStringList names;
    for (const QByteArray &line : fileLines) {
        const QString text = fromGbk(line).trimmed();
        const qsizetype equals = text.indexOf(u'=');
        if (equals > 0 && !text.startsWith(u'['))
            names.append(text.left(equals).trimmed());
        if (names.size() == 8)
            break;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    folder = new QTemporaryDir;
    if (!folder->isValid())
        fuzz::fail("a temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size);
    QString key = parts.size() > 1 ? fromGbk(parts.at(0)) : QString();
    QString value = parts.size() > 1 ? fromGbk(parts.at(1)) : QString();
    const QByteArray before = parts.size() > 2 ? parts.at(2) : parts.last();
    if (!isPlainText(key, true))
        key = QStringLiteral("公式期数");
    if (!isPlainText(value, false))
        value = QStringLiteral("5");

    const QByteArray placement = parts.size() > 3 ? parts.at(3) : QByteArray();
    const bool link = placement == "link";
    const bool large = placement == "large";
    QByteArray content = before;
    if (large && content.size() <= SettingsFile::sizeLimit)
        content.append(SettingsFile::sizeLimit + 1 - content.size(), '\n');

    const QString path = folder->filePath(QStringLiteral("配置.ini"));
    const QString elsewhere = folder->filePath(QStringLiteral("elsewhere.ini"));
    QFile::remove(path); // a link left by the input before
    QFile file(link ? elsewhere : path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fuzz::fail("the file is written");
    file.close();
    if (link && !QFile::link(elsewhere, path))
        fuzz::fail("the link is made");

    const SettingsFile settings(path, QStringLiteral("Marovane"));
    const QList<QByteArray> oldLines = lines(before);
    const QStringList others = keyNames(oldLines);
    if (link || large) {
        const QString missing = QStringLiteral("\x01missing");
        MAROVANE_FUZZ_CHECK(settings.read(key, missing) == missing, placement);
        for (const QString &name : others)
            MAROVANE_FUZZ_CHECK(settings.read(name, missing) == missing, name.toUtf8());
        MAROVANE_FUZZ_CHECK(!settings.write(key, value), placement);
        QFile kept(link ? elsewhere : path);
        MAROVANE_FUZZ_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == content, placement);
        MAROVANE_FUZZ_CHECK(QFileInfo(path).isSymLink() == link, placement);
        return 0;
    }
    QStringList otherValues;
    for (const QString &name : others)
        otherValues.append(settings.read(name, QStringLiteral("\x01missing")));
    (void)settings.read(key, QString());

    if (!settings.write(key, value))
        fuzz::fail("the write succeeds");
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        fuzz::fail("the file is read back");
    const QByteArray after = written.readAll();

    MAROVANE_FUZZ_CHECK(settings.read(key, QStringLiteral("\x01missing")) == value, after);

    // Only the key's line changed, or one or two lines were added in one place.
    const QList<QByteArray> newLines = lines(after);
    qsizetype head = 0;
    while (head < oldLines.size() && head < newLines.size() && oldLines.at(head) == newLines.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldLines.size() - head && tail < newLines.size() - head
        && oldLines.at(oldLines.size() - 1 - tail) == newLines.at(newLines.size() - 1 - tail))
        ++tail;
    const qsizetype removed = oldLines.size() - head - tail;
    const qsizetype added = newLines.size() - head - tail;
    const QByteArray keyLine = toGbk(key) + '=' + toGbk(value);
    MAROVANE_FUZZ_CHECK(removed <= 1 && added <= 2 + removed && (added >= 1 || removed == 0), after);
    if (removed == 1) {
        // The old line is the key's own line (same line end) or the last line gaining "\r\n".
        const QByteArray &old = oldLines.at(head);
        const bool keyReplaced = added == 1 && newLines.at(head).startsWith(keyLine)
            && newLines.at(head).mid(keyLine.size())
                == old.mid(old.size()
                    - (old.endsWith("\r\n")      ? 2
                            : old.endsWith('\n') ? 1
                                                 : 0));
        const bool endAdded
            = head == oldLines.size() - 1 && !old.endsWith('\n') && newLines.at(head) == old + "\r\n";
        MAROVANE_FUZZ_CHECK(keyReplaced || endAdded, after);
    }
    for (qsizetype i = head + removed; i < head + added; ++i) {
        const QByteArray &line = newLines.at(i);
        MAROVANE_FUZZ_CHECK(line == keyLine + "\r\n" || line == "[Marovane]\r\n", after);
    }

    for (qsizetype i = 0; i < others.size(); ++i) {
        if (others.at(i).compare(key, Qt::CaseInsensitive) != 0)
            MAROVANE_FUZZ_CHECK(
                settings.read(others.at(i), QStringLiteral("\x01missing")) == otherValues.at(i), after);
    }
    return 0;
}
