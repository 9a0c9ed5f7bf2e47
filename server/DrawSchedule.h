#pragma once

#include "DrawStore.h"
#include "StoredDraw.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace marovane {

class Clock;
class DrawGenerator;
class DrawStore;

struct ScheduleSettings
{
    qint64 interval = 300; // seconds between draws
    qint64 publishDelay = 5; // seconds between a draw's scheduled time and its result
    int initialDraws = 100; // past draws made when the store is empty
    int catchUpLimit = 1000; // most draws made at once for intervals missed while stopped
    qint64 firstIssue = 1000001;
    QTimeZone zone; // of the draw time texts; invalid: the machine's local time
};

// The draw schedule: draws fall every `interval` seconds; a draw's result is published (made and
// stored) `publishDelay` seconds after its scheduled time, so clients see the draw as due for a
// moment. Issue numbers and record ids are consecutive.
//
// Intervals missed while the service was stopped are drawn when it comes back, the most recent
// `catchUpLimit` of them; older missed intervals are skipped, with issue numbers still consecutive.
class DrawSchedule final
{
public:
    DrawSchedule(DrawStore &store, DrawGenerator &generator, const Clock &clock, ScheduleSettings settings);

    // Publish every draw that is due by now; on an empty store, make the initial past draws first.
    // False with errorText() when the store fails. Cheap when nothing is due.
    bool update();
    QString errorText() const { return error; }

    // The newest published draw (after a successful update()).
    std::optional<StoredDraw> latest() const { return newest; }
    // The next draw: record id, issue, scheduled time and its local text; no numbers yet.
    StoredDraw upcoming() const;
    // Up to `count` published draws, newest first; nullopt when the store cannot be read.
    std::optional<QList<StoredDraw>> recent(int count);
    // Changes whenever what recent() reads may have changed (see DrawStore::changeMark()).
    std::optional<DrawStore::ChangeMark> storeChangeMark();
    // When the next result becomes due (UTC Unix seconds); 0 before the first update().
    qint64 nextPublishAt() const;
    const ScheduleSettings &settings() const { return config; }

    // The draw time text of Unix seconds in `zone` (invalid: the machine's local time).
    static QString localTimeText(qint64 unixSeconds, const QTimeZone &zone = {});

private:
    QList<StoredDraw> drawsDue(const std::optional<StoredDraw> &stored, qint64 now);
    StoredDraw makeDraw(qint64 recordId, qint64 issue, qint64 scheduledAt);

    DrawStore &store;
    DrawGenerator &generator;
    const Clock &clock;
    ScheduleSettings config;
    std::optional<StoredDraw> newest;
    QString error;
};

} // namespace marovane
