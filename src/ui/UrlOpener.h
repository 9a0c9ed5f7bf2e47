#pragma once

#include <QUrl>

namespace marovane {

// Opens an address outside the program. The desktop's URL handler in the program; tests record
// what would have been opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

// Hands the address to the desktop (QDesktopServices): no command line is ever built from it.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace marovane
