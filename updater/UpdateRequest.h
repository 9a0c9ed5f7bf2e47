#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marovane {

// The five values the client hands to the updater, checked before anything is fetched: the address
// must be http or https, and the program to replace must be the client's own file name
// (ownProgramFileName), a plain file name beside the updater.
struct UpdateRequest
{
    QString productName;
    QString currentVersion;
    QString newVersion;
    QUrl address;
    QString executableName;

    static constexpr qsizetype argumentCount = 5;

    // Empty with a plain-words reason in error when the values cannot be used.
    static std::optional<UpdateRequest> fromArguments(const QStringList &arguments, QString *error);
    static bool isDownloadAddress(const QUrl &url);
    static bool isPlainFileName(const QString &name);
};

} // namespace marovane
