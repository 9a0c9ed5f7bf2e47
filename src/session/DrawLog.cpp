/*
 * Defines the draws' logging category, which is off below fatal by default.
 */
#include "DrawLog.h"

namespace marovane {

Q_LOGGING_CATEGORY(lcDraws, "marovane.draws", QtFatalMsg)

} // namespace marovane
