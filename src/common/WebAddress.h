#pragma once

#include <QString>
#include <QUrl>

namespace marovane {

// An address the service sent, read as a browser reads one: characters that should have been
// escaped (blanks, "|", "{", ...) are escaped rather than refused. Only http and https pass; any
// other scheme, or text that is no address at all, gives an empty QUrl.
QUrl parseWebAddress(const QString &text);

// An address to download an update from, read strictly (nothing is escaped on its behalf): a valid
// http or https address with a host.
bool isDownloadAddress(const QUrl &url);

} // namespace marovane
