#pragma once

#include <QByteArray>
#include <QString>

namespace marovane::test {

// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString &path);
// True when the file now holds exactly `bytes`.
bool writeBytes(const QString &path, const QByteArray &bytes);
// A file of tests/data.
QString fixture(const QString &name);
// The protocol configuration the programs ship with (resources/protocol.ini).
QString shippedProtocolConfig();
// Puts the shipped protocol configuration into `folder`, where a program there finds it.
bool placeShippedProtocolConfig(const QString &folder);

} // namespace marovane::test
