#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace marovane {

class Clock;

// What the user clicked in the service's page, as the page's own engine saw it: a link (its
// address) or a form sent with its button or with Enter (the address it goes to). A script of the
// page (scriptSource) runs apart from the page's own scripts, in every frame, and reports only
// events the engine marks as the user's own (a script's `a.click()` is not); each report carries a
// token the page cannot read, so the page cannot forge one. The view lets a navigation leave the
// program only when it goes where the user just clicked.
class PageClicks final
{
public:
    enum class Kind { Link, Form };

    struct Report
    {
        Kind kind;
        QUrl target;
    };

    explicit PageClicks(const Clock &clock);
    PageClicks(const Clock &clock, const QString &token);

    // The script that watches the clicks; it writes its reports to the page's console.
    QString scriptSource() const;

    // A message of the page's console: a report of the script is noted and true returned; any
    // other message is left alone.
    bool read(const QString &message);
    void note(Kind kind, const QUrl &target);

    // True, once, when the user clicked a link to `url`, or sent a form to `url` (its query, the
    // form's fields, aside), within the last `windowMs`. Taking one forgets the other clicks too.
    bool take(Kind kind, const QUrl &url);

    // A report's text, without the token; nothing when it is none.
    static std::optional<Report> parseReport(QStringView text);

    static constexpr qint32 windowMs = 3000;
    static constexpr qsizetype maxKept = 4;

private:
    struct Click
    {
        Report report;
        qint32 at;
    };

    const Clock &clock;
    QString token;
    QList<Click> clicks;
};

} // namespace marovane
