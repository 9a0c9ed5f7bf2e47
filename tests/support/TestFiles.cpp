/*
 * Small file helpers for tests: whole-file reads and writes, and paths to the test data and
 * shipped protocol configuration, fixed at build time by the MAROVANE_TEST_DATA and
 * MAROVANE_SHIPPED_CONFIG macros.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace marovane::test {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure, as does a file that cannot be opened.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString fixture(const QString &name)
{
    return QStringLiteral(MAROVANE_TEST_DATA "/") + name;
}

QString shippedProtocolConfig()
{
    return QStringLiteral(MAROVANE_SHIPPED_CONFIG);
}

bool placeShippedProtocolConfig(const QString &folder)
{
    return writeBytes(
        QDir(folder).filePath(QStringLiteral("protocol.ini")), readBytes(shippedProtocolConfig()));
}

} // namespace marovane::test
