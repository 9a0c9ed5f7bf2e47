#include "DrawWatcher.h"

#include "DrawLog.h"
#include "DrawSource.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace marovane {

namespace {

// Clears a flag on every way out of a poll, so a failed call can never leave polling blocked.
class BusyScope
{
public:
    explicit BusyScope(bool &flag)
        : flag(flag)
    {
        flag = true;
    }
    ~BusyScope() { flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &flag;
};

} // namespace

DrawWatcher::DrawWatcher(DrawSource &source, const Clock &clock)
    : source(source)
    , clock(clock)
{
}

bool DrawWatcher::poll(DrawPair &target)
{
    if (busy)
        return false;
    const qint64 t = clock.now();
    if (t - lastPoll < pollSpacing)
        return false;
    if (t < nextTime)
        return false;
    lastPoll = t;
    {
        BusyScope scope(busy);
        const QString newestIssue = source.readNewestIssue();
        if (newestIssue.isEmpty())
            qCInfo(lcDraws) << "poll: the newest issue number could not be read";
        if (newestIssue.right(3) == known.latest.issue)
            return false;
        if (!fetchNewest(target)) {
            qCInfo(lcDraws) << "poll: no newest draw from the service";
            return false;
        }
    }
    lastPoll = clock.now();
    if (target.latest.issue == known.latest.issue)
        return false;
    known = target;
    nextTime = drawTimeToUnix(known.upcoming.drawTime);
    return true;
}

QString DrawWatcher::countdownText() const
{
    return formatCountdown(qint32(nextTime - clock.now()));
}

QString DrawWatcher::formatCountdown(qint32 seconds)
{
    if (seconds < 0)
        return {};
    const auto twoDigits = [](qint32 value) {
        return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
    };
    return twoDigits(seconds / 60) + QStringLiteral("：") + twoDigits(seconds % 60);
}

bool DrawWatcher::fetchNewest(DrawPair &target)
{
    QStringList items;
    if (!source.newestDraw(items))
        return false;
    return target.fillFromItems(items);
}

qint64 DrawWatcher::drawTimeToUnix(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return 0;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

} // namespace marovane
