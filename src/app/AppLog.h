#pragma once

#include <QLoggingCategory>

namespace marovane {

// Start-up diagnostics, off unless QT_LOGGING_RULES turns "marovane.startup" on.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

} // namespace marovane
