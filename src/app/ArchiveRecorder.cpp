/*
 * Turns the session's draws and the followed plans' shown forecasts into archive entries and hands
 * them to the archive writer, whose calls return at once. Each draw is converted through
 * `archived`, which turns its draw time into Unix time from the watcher's draw zone and the
 * machine's zone. `historyLoaded` sends the whole start-up history in one batch, `newDraw` sends
 * single draws, and `plansShown` sends only forecasts for issues after the newest drawn one, once
 * per distinct forecast per plan.
 */
#include "ArchiveRecorder.h"

#include "plan/ForecastCheck.h"
#include "session/Session.h"

#include <QDir>

namespace marovane {

namespace {

// Every copy of the returned judge shares the one ForecastCheck through the shared pointer.
DrawArchive::Judge ruleJudge()
{
    // Lives with the judge on the archive's thread.
    auto check = std::make_shared<ForecastCheck>();
    return [check](const QString &plan, const QStringList &numbers, const QString &forecast) {
        return check->isHit(plan, numbers, forecast);
    };
}

} // namespace

ArchiveRecorder::ArchiveRecorder(Session &session, const QString &folder)
    : session(session)
    , archive(QDir(folder).filePath(DrawArchive::fileName()), ruleJudge())
{
}

ArchivedDraw ArchiveRecorder::archived(const DrawRecord &draw) const
{
    const DrawWatcher &watcher = session.watcher();
    return ArchivedDraw::of(
        draw, watcher.drawZone().toUnix(draw.drawTime, session.serviceTime().machine().zone()));
}

void ArchiveRecorder::historyLoaded()
{
    QList<ArchivedDraw> draws;
    const DrawHistory &history = session.history();
    // Records with an empty issue are left out.
    for (int i = 0; i < history.size(); ++i) {
        if (!history.at(i).issue.isEmpty())
            draws.append(archived(history.at(i)));
    }
    // The start-up poll may have seen a draw newer than the history.
    const DrawRecord &polled = session.watcher().knownDraw().latest;
    // An empty issue means the start-up poll found no draw, so nothing extra is added.
    if (!polled.issue.isEmpty())
        draws.append(archived(polled));
    archive.addDraws(std::move(draws), session.serviceTime().now(), true);
}

void ArchiveRecorder::newDraw(const DrawRecord &draw)
{
    archive.addDraws({archived(draw)}, session.serviceTime().now(), false);
}

void ArchiveRecorder::plansShown()
{
    const DrawHistory &history = session.history();
    if (history.isEmpty())
        return;
    // The history's first record is taken as the newest draw; if its issue does not parse as a
    // number, no forecast can be placed after it and nothing is recorded.
    const std::optional<qint64> newest = ArchivedDraw::issueNumber(history.at(0).issue);
    if (!newest)
        return;
    const PlanEngine &engine = session.engine();
    QList<ShownForecast> shown;
    for (const FollowedPlan &plan : session.board().followed()) {
        const qint32 position = engine.indexOf(plan.name);
        // A position of 0 is skipped, as is a plan with no forecast records; only the last record
        // is looked at.
        if (position == 0 || engine.entryAt(position).records.isEmpty())
            continue;
        const ForecastRecord &record = engine.entryAt(position).records.last();
        const std::optional<qint64> first = ArchivedDraw::issueNumber(record.firstIssue);
        const std::optional<qint64> last = ArchivedDraw::issueNumber(record.lastIssue);
        // Only a forecast made before any of its issues was drawn: not one the replay steered.
        if (record.state != RecordState::pending || !first || !last || *first <= *newest || *last < *first)
            continue;
        // The key ties issue range and forecast together, so repeated calls with an unchanged
        // forecast record it only once. For example, "101|103|x" recorded once is skipped on the
        // next call until the range or forecast changes.
        const QString key = record.firstIssue + u'|' + record.lastIssue + u'|' + record.forecast;
        QString &recorded = lastRecorded[plan.name];
        if (recorded == key)
            continue;
        recorded = key;
        // The period count covers both ends: issues 101 to 103 give 3.
        shown.append({plan.name, qint32(*last - *first + 1), record.forecast, *first, *last,
            session.serviceTime().now()});
    }
    if (!shown.isEmpty())
        archive.recordForecasts(std::move(shown));
}

} // namespace marovane
