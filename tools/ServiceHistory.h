#pragma once

#include "common/TextTable.h"

#include <QString>

namespace marovane {

// The recent draws as the client loads them at start-up: the "init" call at a bootstrap address, then
// the 50 most recent draws from the data endpoint it names. On failure `error` holds the client's
// message for the user.
bool readServiceHistory(const QString &bootstrapUrl, TextTable &table, QString &error);

} // namespace marovane
