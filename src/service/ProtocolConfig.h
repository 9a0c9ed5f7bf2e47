#pragma once

#include "ProtocolCipher.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace marovane {

// The protocol configuration shipped with the program in "protocol.ini" (INI format): the protocol
// key, the reply-key factor and the host of the first bootstrap address. Entries are read as
// "Section/key" (the shipped ones are Protocol/protocolKey, Protocol/replyKeyFactor and
// Protocol/bootstrapHost); any other entry of the file is kept and can be read with value().
class ProtocolConfig
{
public:
    static constexpr char fileName[] = "protocol.ini";
    static constexpr char protocolKeyEntry[] = "Protocol/protocolKey";
    static constexpr char replyKeyFactorEntry[] = "Protocol/replyKeyFactor";
    static constexpr char bootstrapHostEntry[] = "Protocol/bootstrapHost";
    static constexpr int bootstrapPort = 19300;
    static constexpr int fallbackPort = 19200;
    // The id the service knows this program by, sent with every key exchange and call.
    static constexpr qint32 applicationId = 2213;

    // An empty configuration: not valid, with a message saying so.
    ProtocolConfig();

    // The first protocol.ini found where searchPaths() looks, with the overrides (same "Section/key"
    // names) laid over its entries.
    static ProtocolConfig load(const QString &executableDir, const QMap<QString, QString> &overrides = {});
    // The same for a given file.
    static ProtocolConfig fromFile(const QString &path, const QMap<QString, QString> &overrides = {});
    // Beside the executable, then in <exe dir>/../share/marovane; nowhere else.
    static QStringList searchPaths(const QString &executableDir);

    // Valid when the three protocol entries are present and well formed; otherwise errorText() says
    // what is wrong, in words for the user (no key is ever part of it).
    bool isValid() const { return errorText().isEmpty(); }
    QString errorText() const { return error; }
    QString filePath() const { return path; }

    QByteArray protocolKey() const;
    qint64 replyKeyFactor() const;
    QString bootstrapHost() const;
    // http://<host>:19300/appinit.php, and the fallback on the local machine http://127.0.0.1:19200/.
    QString bootstrapUrl() const;
    static QString fallbackUrl();
    ProtocolCipher cipher() const { return ProtocolCipher(protocolKey(), replyKeyFactor()); }

    QString value(const QString &entry) const { return entries.value(entry); }

private:
    void check();

    QString path;
    QMap<QString, QString> entries;
    QString error;
};

} // namespace marovane
