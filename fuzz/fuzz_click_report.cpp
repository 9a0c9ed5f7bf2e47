// The reports of the HTML view's click watcher: what the user clicked in the page, read from the
// page's console. The address in a report is the page's own text (a link's href, a form's action).
// Input: the report after the token (UTF-8), e.g. "link http://example.invalid/a".

#include "FuzzSupport.h"

#include "ui/LinkRule.h"
#include "ui/PageClicks.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marovane;
    static const fuzz::FixedClock clock;
    static const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    PageClicks clicks(clock, token);
    // Only a message with the token is the watcher's; the page cannot write one without it.
    MAROVANE_FUZZ_CHECK(!clicks.read(text) || text.startsWith(token + u' '), text.toUtf8());
    MAROVANE_FUZZ_CHECK(clicks.read(token + u' ' + text), text.toUtf8());
    const std::optional<PageClicks::Report> report = PageClicks::parseReport(text);
    if (!report)
        return 0;
    MAROVANE_FUZZ_CHECK(report->target.isValid() && !report->target.isRelative(), text.toUtf8());
    // A reported click lets one navigation to its target go outside, and only one.
    MAROVANE_FUZZ_CHECK(clicks.take(report->kind, report->target), text.toUtf8());
    MAROVANE_FUZZ_CHECK(!clicks.take(report->kind, report->target), text.toUtf8());
    // What goes outside is still only a web address.
    MAROVANE_FUZZ_CHECK(
        (linkAction(report->target, true) == LinkAction::OpenOutside) == isWebAddress(report->target),
        text.toUtf8());
    return 0;
}
