#include "WebAddress.h"

namespace marovane {

QUrl parseWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") ? url : QUrl();
}

} // namespace marovane
