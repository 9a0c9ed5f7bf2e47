// The page address the service names at start-up ("advert1") and the links of the page: only a web
// address (http or https with a host) is ever shown or opened outside.
// Input: the address text (UTF-8).

#include "FuzzSupport.h"

#include "ui/LinkRule.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marovane;
    const QString address = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the main view reads the address of the page.
    const QUrl url(address, QUrl::StrictMode);
    if (isWebAddress(url)) {
        const QString scheme = url.scheme();
        MAROVANE_FUZZ_CHECK(url.isValid() && !url.host().isEmpty(), address.toUtf8());
        MAROVANE_FUZZ_CHECK(scheme == u"http" || scheme == u"https", address.toUtf8());
        // What the view hands on reads back as the same web address.
        const QUrl again(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode);
        MAROVANE_FUZZ_CHECK(isWebAddress(again), url.toEncoded());
    }
    MAROVANE_FUZZ_CHECK(linkAction(url, false) == LinkAction::Refuse, address.toUtf8());
    const LinkAction clicked = linkAction(url, true);
    MAROVANE_FUZZ_CHECK((clicked == LinkAction::OpenOutside) == isWebAddress(url), address.toUtf8());
    return 0;
}
