#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace marovane {

// The publisher's public key that update files must be signed with. It comes only from the protocol
// configuration file shipped with the program, never from the user's settings file.
class PublisherKey final
{
public:
    static QString entryName() { return QStringLiteral("Update/publisherKey"); }
    // Where the shipped protocol configuration of a program in `folder` is, in the order looked at:
    // beside the program, then in ../share/marovane (an installed program). Nothing else is read.
    static QStringList configPaths(const QString &folder);
    // The 32 key bytes from the first of those files that exists; empty when there is none or it
    // has no well-formed entry.
    static QByteArray forExecutableFolder(const QString &folder);
    // The same from one file.
    static QByteArray fromConfigFile(const QString &path);
};

} // namespace marovane
