#include "PublisherKey.h"

#include "UpdateSignature.h"
#include "service/ProtocolConfig.h"

#include <QFileInfo>

namespace marovane {

QByteArray PublisherKey::forExecutableFolder(const QString &folder)
{
    // No overrides are passed: the user's settings file never decides which key is trusted.
    return UpdateSignature::fromHex(
        ProtocolConfig::load(folder).value(entryName()).toLatin1(), UpdateSignature::publicKeySize);
}

QByteArray PublisherKey::fromConfigFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    return UpdateSignature::fromHex(
        ProtocolConfig::fromFile(path).value(entryName()).toLatin1(), UpdateSignature::publicKeySize);
}

} // namespace marovane
