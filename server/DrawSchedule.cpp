/*
 * Decides which draws are due and publishes them through the store. `update()` passes `drawsDue`
 * to `DrawStore::append()` as a callback, so the newest stored draw is read inside the store's
 * write transaction. The result is cached in `newest`, which lets `update()` skip the store until
 * `nextPublishAt()`. `makeDraw()` takes the numbers and seed from the generator and the time text
 * from the configured zone.
 */
#include "DrawSchedule.h"

#include "DrawGenerator.h"
#include "DrawStore.h"
#include "common/Clock.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace marovane {

namespace {

// The highest issue number, since issue numbers must fit a signed 32-bit integer.
constexpr qint64 lastIssue = std::numeric_limits<qint32>::max();

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    // C++ division truncates toward zero; this rounds toward negative infinity instead. For
    // example, `floorDiv(-7, 5)` is -2, not -1, so a time before the epoch still maps to the slot
    // at or before it.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

DrawSchedule::DrawSchedule(
    DrawStore &store, DrawGenerator &generator, const Clock &clock, ScheduleSettings settings)
    : store(store)
    , generator(generator)
    , clock(clock)
    , config(settings)
{
    config.interval = std::max<qint64>(1, config.interval);
    // `interval` is clamped first, so the upper bound `interval - 1` is never below 0. Keeping the
    // delay under one interval publishes each draw before the next slot falls.
    config.publishDelay = std::clamp<qint64>(config.publishDelay, 0, config.interval - 1);
    config.initialDraws = std::max(1, config.initialDraws);
    config.catchUpLimit = std::max(1, config.catchUpLimit);
}

QString DrawSchedule::localTimeText(qint64 unixSeconds, const QTimeZone &zone)
{
    const QDateTime time = zone.isValid() ? QDateTime::fromSecsSinceEpoch(unixSeconds, zone)
                                          : QDateTime::fromSecsSinceEpoch(unixSeconds);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

StoredDraw DrawSchedule::makeDraw(qint64 recordId, qint64 issue, qint64 scheduledAt)
{
    StoredDraw draw;
    draw.recordId = recordId;
    draw.issue = issue;
    draw.scheduledAt = scheduledAt;
    draw.drawTime = localTimeText(scheduledAt, config.zone);
    draw.numbers = generator.numbers();
    draw.seed = generator.seed();
    return draw;
}

QList<StoredDraw> DrawSchedule::drawsDue(const std::optional<StoredDraw> &stored, qint64 now)
{
    QList<StoredDraw> draws;
    const qint64 step = config.interval;
    if (!stored) {
        // The newest slot whose result is already out, and the ones before it.
        const qint64 lastSlot = floorDiv(now - config.publishDelay, step) * step;
        // When `firstIssue` is past `lastIssue`, the count is 0 or less and no draw is made.
        const qint64 count = std::min<qint64>(config.initialDraws, lastIssue - config.firstIssue + 1);
        for (qint64 k = 0; k < count; ++k)
            draws.append(makeDraw(k + 1, config.firstIssue + k, lastSlot - (count - 1 - k) * step));
        return draws;
    }
    qint64 next = stored->scheduledAt + step;
    if (next + config.publishDelay > now)
        return draws;
    // Counts the slots whose publish time has come. For example, stored at 900, step 300, delay 5
    // and `now` 1810: `next` is 1200 and `due` is (1810-5-1200)/300+1 = 3, giving slots 1200, 1500
    // and 1800.
    qint64 due = (now - config.publishDelay - next) / step + 1;
    if (due > config.catchUpLimit) {
        // Older missed slots are skipped and only the newest `catchUpLimit` are drawn; their
        // issues still follow the stored one.
        next += (due - config.catchUpLimit) * step;
        due = config.catchUpLimit;
    }
    // Issue numbers stay within 32 bits; once they are used up, no more draws are made.
    due = std::min(due, lastIssue - stored->issue);
    for (qint64 k = 0; k < due; ++k)
        draws.append(makeDraw(stored->recordId + 1 + k, stored->issue + 1 + k, next + k * step));
    return draws;
}

bool DrawSchedule::update()
{
    const qint64 now = clock.now();
    // Before the next due time there is nothing to publish, so the store is not touched. On the
    // first call `newest` is empty.
    if (newest && now < nextPublishAt())
        return true;
    if (!store.append(
            [this, now](const std::optional<StoredDraw> &stored) { return drawsDue(stored, now); })) {
        error = store.errorText();
        return false;
    }
    // Read back from the store, so `newest` also reflects draws stored by another writer. An empty
    // store after `append()` counts as a failure.
    newest = store.latest();
    if (!newest) {
        error = store.errorText();
        return false;
    }
    error.clear();
    return true;
}

StoredDraw DrawSchedule::upcoming() const
{
    StoredDraw next;
    if (!newest)
        return next;
    next.recordId = newest->recordId + 1;
    next.issue = newest->issue + 1;
    // `upcoming()` uses no generator, so the numbers and seed keep their defaults.
    next.scheduledAt = newest->scheduledAt + config.interval;
    next.drawTime = localTimeText(next.scheduledAt, config.zone);
    return next;
}

std::optional<QList<StoredDraw>> DrawSchedule::recent(int count)
{
    return store.newest(count);
}

std::optional<DrawStore::ChangeMark> DrawSchedule::storeChangeMark()
{
    return store.changeMark();
}

qint64 DrawSchedule::nextPublishAt() const
{
    if (!newest)
        return 0;
    // Returning 0 before any update also keeps the guard in `update()` from skipping the first
    // call.
    return newest->scheduledAt + config.interval + config.publishDelay;
}

} // namespace marovane
