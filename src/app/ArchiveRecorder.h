#pragma once

#include "archive/ArchiveWriter.h"

#include <QHash>
#include <QString>

namespace marovane {

struct DrawRecord;
class Session;

// Keeps the session's draws and the forecasts the window shows in the draw archive beside the
// settings file: the history at start-up, every new draw, and each plan's forecast for the issues to
// come once it is on show. Forecasts the replay rebuilt for issues already drawn are never recorded.
// The archive works on its own thread; every call here returns at once.
class ArchiveRecorder
{
public:
    ArchiveRecorder(Session &session, const QString &folder);
    ArchiveRecorder(const ArchiveRecorder &) = delete;
    ArchiveRecorder &operator=(const ArchiveRecorder &) = delete;

    // The start-up history (and the newest draw of the start-up poll) is in the session.
    void historyLoaded();
    // A new draw is in the history and the plans.
    void newDraw(const DrawRecord &draw);
    // The plan box was written: the followed plans' forecasts for issues not drawn yet are on show.
    void plansShown();

    ArchiveWriter &writer() { return archive; }

private:
    ArchivedDraw archived(const DrawRecord &draw) const;

    Session &session;
    ArchiveWriter archive;
    QHash<QString, QString> lastRecorded; // per plan, the forecast last recorded
};

} // namespace marovane
