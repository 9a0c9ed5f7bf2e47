/*
 * Defines the start-up log category; its default level of QtFatalMsg silences its info messages.
 */
#include "AppLog.h"

namespace marovane {

Q_LOGGING_CATEGORY(lcStartup, "marovane.startup", QtFatalMsg)

} // namespace marovane
