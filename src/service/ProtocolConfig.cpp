/*
 * Reads protocol.ini through QSettings into a flat map of "Section/key" texts, lays any overrides
 * over it, then lets check() validate the three protocol entries. check() leaves its verdict in
 * the error text, and isValid() reads that text. load() takes the first existing candidate from
 * searchPaths(); with no file at all, the overrides alone can still make a valid configuration.
 * The accessors trim and convert the stored text on each call.
 */
#include "ProtocolConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace marovane {

ProtocolConfig::ProtocolConfig()
{
    // With no entries, all three names go into the error text, so a default configuration is
    // invalid.
    check();
}

ProtocolConfig ProtocolConfig::load(const QString &executableDir, const QMap<QString, QString> &overrides)
{
    const QStringList candidates = searchPaths(executableDir);
    for (const QString &candidate : candidates) {
        // Only the first existing file is read, even when it turns out invalid; later candidates
        // are not tried.
        if (QFileInfo(candidate).isFile())
            return fromFile(candidate, overrides);
    }
    ProtocolConfig config;
    // Overrides that supply all three entries give a valid configuration with no file path.
    config.entries = overrides;
    config.check();
    if (!config.isValid())
        config.error = QStringLiteral("找不到协议配置文件 %1（查找位置：%2）")
                           .arg(QString::fromLatin1(fileName), candidates.join(QStringLiteral("；")));
    return config;
}

ProtocolConfig ProtocolConfig::fromFile(const QString &path, const QMap<QString, QString> &overrides)
{
    ProtocolConfig config;
    config.path = path;
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        config.entries.insert(key, settings.value(key).toString());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        config.entries.insert(it.key(), it.value());
    config.check();
    // A read failure replaces check()'s message; otherwise check()'s list of wrong entries is
    // wrapped with the file path.
    if (settings.status() != QSettings::NoError)
        config.error = QStringLiteral("协议配置文件 %1 无法读取").arg(QDir::toNativeSeparators(path));
    else if (!config.isValid())
        config.error
            = QStringLiteral("协议配置文件 %1 有误：%2").arg(QDir::toNativeSeparators(path), config.error);
    return config;
}

QStringList ProtocolConfig::searchPaths(const QString &executableDir)
{
    const QDir dir(executableDir);
    return {
        QDir::cleanPath(dir.filePath(QString::fromLatin1(fileName))),
        QDir::cleanPath(dir.filePath(QStringLiteral("../share/marovane/") + QString::fromLatin1(fileName))),
    };
}

QByteArray ProtocolConfig::protocolKey() const
{
    return entries.value(QString::fromLatin1(protocolKeyEntry)).trimmed().toLatin1();
}

qint64 ProtocolConfig::replyKeyFactor() const
{
    // Unreadable text gives 0 here; check() has already refused such a factor.
    return entries.value(QString::fromLatin1(replyKeyFactorEntry)).trimmed().toLongLong();
}

QString ProtocolConfig::bootstrapHost() const
{
    return entries.value(QString::fromLatin1(bootstrapHostEntry)).trimmed();
}

QString ProtocolConfig::bootstrapUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(bootstrapHost());
    url.setPort(bootstrapPort);
    url.setPath(QStringLiteral("/appinit.php"));
    return url.toString();
}

QString ProtocolConfig::fallbackUrl()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(fallbackPort);
}

void ProtocolConfig::check()
{
    // The key is used as bytes in the cipher: printable ASCII only, so that it reads the same
    // whatever the encoding of the file.
    const QString key = entries.value(QString::fromLatin1(protocolKeyEntry)).trimmed();
    bool keyOk = !key.isEmpty();
    for (const QChar c : key)
        keyOk = keyOk && c.unicode() > u' ' && c.unicode() <= u'~';
    bool factorOk = false;
    const qint64 factor
        = entries.value(QString::fromLatin1(replyKeyFactorEntry)).trimmed().toLongLong(&factorOk);
    // rand is below 10000, so the product stays far inside 64 bits.
    factorOk = factorOk && factor > 0 && factor < (qint64(1) << 48);
    const QString host = bootstrapHost();
    QUrl probe;
    // In strict mode a malformed host makes the probe invalid or leaves its host empty, and both
    // are refused.
    probe.setHost(host, QUrl::StrictMode);
    const bool hostOk = !host.isEmpty() && probe.isValid() && !probe.host().isEmpty();

    QStringList wrong;
    if (!keyOk)
        wrong.append(QString::fromLatin1(protocolKeyEntry));
    if (!factorOk)
        wrong.append(QString::fromLatin1(replyKeyFactorEntry));
    if (!hostOk)
        wrong.append(QString::fromLatin1(bootstrapHostEntry));
    // Only the names of the wrong entries go into the message, never their values.
    error = wrong.isEmpty() ? QString()
                            : QStringLiteral("缺少或无效的配置项 %1").arg(wrong.join(QStringLiteral("、")));
}

} // namespace marovane
