#pragma once

#include <QLoggingCategory>

namespace marovane {

// The draw archive's diagnostics, off unless QT_LOGGING_RULES turns "marovane.archive" on.
Q_DECLARE_LOGGING_CATEGORY(lcArchive)

} // namespace marovane
