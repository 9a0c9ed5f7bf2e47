#include "PageClicks.h"

#include "common/Clock.h"

#include <QRandomGenerator>

namespace marovane {

namespace {

// Runs in a world of its own, before any script of the page: the page cannot see its variables,
// change the functions it calls or take its listeners away, and its listeners on the window come
// first. It reports a click on a link or on a form's send button, and Enter in a form's field,
// when the engine marks the event as the user's.
constexpr char16_t clickScript[] = uR"js((function () {
    'use strict';
    const token = '@TOKEN@';
    const report = function (kind, address) {
        if (typeof address === 'string' && address !== '')
            console.log(token + ' ' + kind + ' ' + address);
    };
    const addressOf = function (link) {
        if (typeof link.href === 'string')
            return link.href;
        try { // a link in a drawing
            return new URL(link.href.animVal, document.baseURI).href;
        } catch (e) {
            return '';
        }
    };
    const isSendButton = function (node) {
        return (node.localName === 'button' && node.type === 'submit')
            || (node.localName === 'input' && (node.type === 'submit' || node.type === 'image'));
    };
    const actionOf = function (form, button) {
        return button && button.hasAttribute('formaction') ? button.formAction : form.action;
    };
    const clicked = function (event) {
        if (!event.isTrusted)
            return;
        for (const node of event.composedPath()) {
            if (!(node instanceof Element))
                continue;
            if (node.matches('a[href], area[href]'))
                return report('link', addressOf(node));
            if (isSendButton(node) && node.form)
                return report('form', actionOf(node.form, node));
        }
    };
    addEventListener('click', clicked, true);
    addEventListener('auxclick', clicked, true);
    addEventListener('keydown', function (event) {
        if (!event.isTrusted || event.key !== 'Enter' || event.isComposing)
            return;
        const field = event.composedPath()[0];
        if (field instanceof HTMLInputElement && field.form)
            report('form', actionOf(field.form, null));
    }, true);
})();
)js";

QString newToken()
{
    QString token;
    for (int part = 0; part < 4; ++part)
        token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return token;
}

bool sameTarget(PageClicks::Kind kind, const QUrl &target, const QUrl &url)
{
    if (kind == PageClicks::Kind::Link)
        return target == url;
    // A form sent with GET puts its fields in the query of the address it goes to.
    const auto bare = QUrl::RemoveQuery | QUrl::RemoveFragment;
    return target.adjusted(bare) == url.adjusted(bare);
}

} // namespace

PageClicks::PageClicks(const Clock &clock)
    : PageClicks(clock, newToken())
{
}

PageClicks::PageClicks(const Clock &clock, const QString &token)
    : clock(clock)
    , token(token)
{
}

QString PageClicks::scriptSource() const
{
    return QString::fromUtf16(clickScript).replace(QLatin1String("@TOKEN@"), token);
}

std::optional<PageClicks::Report> PageClicks::parseReport(QStringView text)
{
    const qsizetype space = text.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    const QStringView kindText = text.left(space);
    Kind kind;
    if (kindText == u"link")
        kind = Kind::Link;
    else if (kindText == u"form")
        kind = Kind::Form;
    else
        return std::nullopt;
    const QUrl target(text.mid(space + 1).toString(), QUrl::StrictMode);
    if (!target.isValid() || target.isEmpty() || target.isRelative())
        return std::nullopt;
    return Report {kind, target};
}

bool PageClicks::read(const QString &message)
{
    if (token.isEmpty() || !message.startsWith(token) || message.size() <= token.size()
        || message.at(token.size()) != u' ')
        return false;
    if (const std::optional<Report> report = parseReport(QStringView(message).mid(token.size() + 1)))
        note(report->kind, report->target);
    return true; // the script's own message, also when it is of no use
}

void PageClicks::note(Kind kind, const QUrl &target)
{
    clicks.append({{kind, target}, clock.uptime()});
    if (clicks.size() > maxKept)
        clicks.removeFirst();
}

bool PageClicks::take(Kind kind, const QUrl &url)
{
    const qint32 now = clock.uptime();
    // The uptime wraps; the difference of two readings does not, within 24 days.
    clicks.removeIf([now](const Click &click) {
        const qint32 elapsed = qint32(quint32(now) - quint32(click.at));
        return elapsed < 0 || elapsed > windowMs;
    });
    for (const Click &click : std::as_const(clicks)) {
        if (click.report.kind == kind && sameTarget(kind, click.report.target, url)) {
            clicks.clear();
            return true;
        }
    }
    return false;
}

} // namespace marovane
