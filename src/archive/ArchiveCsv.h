#pragma once

#include "archive/ArchiveRecords.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace marovane {

class DrawArchive;

// The archive and the live record as CSV for a spreadsheet: UTF-8 with a byte-order mark (so that the
// Chinese text reads right), the column names in the first row, one row per draw or forecast, CRLF
// line ends. A cell that a spreadsheet would take for a formula (it starts with =, +, -, @, a tab or a
// carriage return) gets a leading "'", so that a text from the service stays a text; so does a cell
// that starts with "'" itself, so that reading the file back gives every text as it was.
namespace ArchiveCsv {

QStringList drawColumns();
QStringList recordColumns();

// One row of cells as a CSV line (with its CRLF).
QByteArray line(const QStringList &cells);
QStringList drawCells(const ArchivedDraw &draw);
QStringList recordCells(const RecordRow &row);

// Every archived draw, oldest first, or every recorded forecast in the order shown. False with
// `error` when the archive could not be read or `out` not written.
bool writeDraws(DrawArchive &archive, QIODevice &out, QString &error);
bool writeRecord(DrawArchive &archive, QIODevice &out, QString &error);

// The trend figures over the newest `newest` draws (0: all): one row per place and number, with the
// place's big/small and odd/even counts beside each.
QStringList trendColumns();
bool writeTrends(DrawArchive &archive, qint32 newest, QIODevice &out, QString &error);
// The live record's figures: one row per plan and period count, then one per plan with several.
QStringList figureColumns();
QStringList figureCells(const PlanFigures &figures);
bool writeFigures(DrawArchive &archive, QIODevice &out, QString &error);

// The rows of CSV text (with or without the byte-order mark): quoted cells with doubled quotes, CRLF
// or LF line ends; blank lines are passed over. False with `error` at an unclosed quote.
bool parse(const QByteArray &bytes, QList<QStringList> &rows, QString &error);
// The draws of a CSV text whose first row names its columns: 期号 and 开奖号码 (or the ten place
// columns 冠军 to 第十名) are needed, 开奖时间, 开奖时间(UTC), 记录号 and 种子 are read when present.
// A place given as one digit (a spreadsheet drops the leading zero) reads as its two-digit form.
// Rows are not checked here: the archive refuses those that are no draw.
bool readDraws(const QByteArray &bytes, QList<ArchivedDraw> &draws, QString &error);

} // namespace ArchiveCsv

} // namespace marovane
