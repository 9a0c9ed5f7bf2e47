#pragma once

#include <QString>
#include <QStringList>

namespace marovane {

// The folder the client runs in holds its settings file. Started from a terminal it stays in the
// current folder; the desktop menu's entry passes inConfigFolderOption, so that a start from the menu
// (which runs in the home folder) keeps the file in the user's configuration folder instead of
// among the user's files.
inline constexpr char inConfigFolderOption[] = "--in-config-folder";

// $XDG_CONFIG_HOME/marovane, or ~/.config/marovane when that is not set.
QString userConfigFolder();

// With inConfigFolderOption among the arguments: makes userConfigFolder() when it is missing and
// makes it the current folder. False when that failed; the client then stays where it was started.
bool enterStartFolder(const QStringList &arguments);

} // namespace marovane
