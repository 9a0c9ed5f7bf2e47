#pragma once

#include <QString>

namespace marovane {

// Where the updater program is written when an update is accepted: "更新器" (".exe" on Windows)
// in the folder of the program's own executable.
QString updaterPathIn(const QString &executableFolder);

// Deletes an updater left there by an earlier update. A missing file or one that cannot be
// deleted changes nothing.
void removeLeftoverUpdater(const QString &path);

} // namespace marovane
