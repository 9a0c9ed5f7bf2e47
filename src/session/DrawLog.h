#pragma once

#include <QLoggingCategory>

namespace marovane {

// The draws' diagnostics, off unless QT_LOGGING_RULES turns "marovane.draws" on.
Q_DECLARE_LOGGING_CATEGORY(lcDraws)

} // namespace marovane
