#pragma once

#include <QByteArray>
#include <QString>

namespace marovane {

// The publisher's public key that update files must be signed with. It comes only from the protocol
// configuration file shipped with the program, never from the user's settings file.
class PublisherKey final
{
public:
    static QString entryName() { return QStringLiteral("Update/publisherKey"); }
    // The 32 key bytes from the shipped protocol configuration found for the given executable
    // folder; empty when there is no such file or no well-formed entry.
    static QByteArray forExecutableFolder(const QString &folder);
    // The same from one file.
    static QByteArray fromConfigFile(const QString &path);
};

} // namespace marovane
