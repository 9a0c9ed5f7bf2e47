/*
 * Defines the category, with only fatal messages on by default.
 */
#include "ArchiveLog.h"

namespace marovane {

Q_LOGGING_CATEGORY(lcArchive, "marovane.archive", QtFatalMsg)

} // namespace marovane
