/*
 * Passes the address to QDesktopServices and returns its success.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace marovane {

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace marovane
