/*
 * Decides what the HTML view does with a navigation. Only a valid http or https address with a
 * host, clicked by the user, opens outside; anything else is refused, and Proceed is never
 * returned.
 */
#include "LinkRule.h"

namespace marovane {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

LinkAction linkAction(const QUrl &url, bool userClicked)
{
    if (userClicked && isWebAddress(url))
        return LinkAction::OpenOutside;
    return LinkAction::Refuse;
}

} // namespace marovane
