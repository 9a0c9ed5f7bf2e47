#pragma once

#include "common/TextTable.h"

#include <QByteArray>
#include <QString>

namespace marovane {

// A draw history as text: UTF-8, one draw per line, newest first, fields separated by "|+|" (record id,
// issue, draw time, numbers, seed: the layout of the service's recent-draw records). Blank lines are
// ignored and fields after the fifth are dropped. The result is a table of five columns, one row per
// draw, as the recent-draws call delivers it.
bool parseHistoryText(const QByteArray &bytes, TextTable &table, QString &error);

// Reads and parses a history file; `error` says what is wrong when it fails.
bool readHistoryFile(const QString &path, TextTable &table, QString &error);

} // namespace marovane
