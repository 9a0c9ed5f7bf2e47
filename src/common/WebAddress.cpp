/*
 * Reads web addresses with QUrl: parseWebAddress keeps only http and https, and isDownloadAddress
 * also needs a host.
 */
#include "WebAddress.h"

namespace marovane {

QUrl parseWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") ? url : QUrl();
}

bool isDownloadAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace marovane
