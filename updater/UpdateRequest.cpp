#include "UpdateRequest.h"

#include "common/ProgramFiles.h"
#include "common/WebAddress.h"

namespace marovane {

std::optional<UpdateRequest> UpdateRequest::fromArguments(const QStringList &arguments, QString *error)
{
    if (arguments.size() != argumentCount) {
        *error = QStringLiteral("更新器收到的参数不对：需要五个参数。");
        return std::nullopt;
    }
    UpdateRequest request {arguments.at(0), arguments.at(1), arguments.at(2),
        QUrl(arguments.at(3), QUrl::StrictMode), arguments.at(4)};
    if (!isDownloadAddress(request.address)) {
        *error = QStringLiteral("下载地址无效：只接受 http 或 https 地址。");
        return std::nullopt;
    }
    if (!isPlainFileName(request.executableName)) {
        *error = QStringLiteral("要更新的程序名无效：只能是更新器所在文件夹里的一个文件名。");
        return std::nullopt;
    }
    // The updater is started for the client's program alone: any other file beside it (the protocol
    // configuration with the publisher's key, the updater itself) is never replaced.
    if (!isOwnProgramFileName(request.executableName)) {
        *error = QStringLiteral("更新器只更新程序“%1”，不会替换“%2”。")
                     .arg(ownProgramFileName(), request.executableName);
        return std::nullopt;
    }
    return request;
}

bool UpdateRequest::isDownloadAddress(const QUrl &url)
{
    return marovane::isDownloadAddress(url);
}

bool UpdateRequest::isPlainFileName(const QString &name)
{
    // "." is the updater's own folder, not a file in it.
    if (name.isEmpty() || name == u"." || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        // ':' names a drive or a stream on Windows; control characters are never part of a real name.
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace marovane
