#pragma once

#include <QUrl>

namespace marovane {

enum class LinkAction {
    Proceed, // the view navigates
    Refuse, // the view stays on its page
    OpenOutside, // the view stays on its page and the address opens in the desktop's browser
};

// What the HTML view does with a navigation it did not start itself: it never follows one, and only
// a web address (http or https) the user clicked or submitted a form to opens outside. Every other
// scheme and every navigation the page starts by itself is dropped.
LinkAction linkAction(const QUrl &url, bool userClicked);

// True for the addresses the program opens at all: valid http or https with a host.
bool isWebAddress(const QUrl &url);

} // namespace marovane
