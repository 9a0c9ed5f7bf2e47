/*
 * Turns the bytes of a draw history into a five-column TextTable, and reads such a history from a
 * file. readHistoryFile only opens and reads the file; every check on the content is made by
 * parseHistoryText, which the archive import also calls on bytes it has read itself.
 */
#include "HistoryFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace marovane {

bool parseHistoryText(const QByteArray &bytes, TextTable &table, QString &error)
{
    // The whole buffer is decoded at once, so one invalid UTF-8 sequence anywhere rejects the
    // whole file rather than a single line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("not UTF-8 text");
        return false;
    }
    // Rows collect in a local table that is moved into table only on success, so a failed parse
    // leaves the caller's table untouched.
    TextTable parsed;
    parsed.columns = 5;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Dropping the trailing '\r' lets files with "\r\n" line ends parse the same as "\n"
        // files.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are skipped but still counted by i, so the line numbers in error messages
        // match the file.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QStringLiteral("|+|"));
        // A line such as "1|+|2|+|3" yields 3 fields and fails with "line N: 3 field(s)…". A line
        // with more than five fields passes, and fields after the fifth are dropped below.
        if (fields.size() < 5) {
            error = QStringLiteral("line %1: %2 field(s), expected 5 separated by \"|+|\"")
                        .arg(i + 1)
                        .arg(fields.size());
            return false;
        }
        parsed.cells.append(fields.mid(0, 5));
        ++parsed.rows;
    }
    table = std::move(parsed);
    return true;
}

bool readHistoryFile(const QString &path, TextTable &table, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it managed to read, so the device error is checked separately to
    // catch a read that stopped partway.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return parseHistoryText(bytes, table, error);
}

} // namespace marovane
