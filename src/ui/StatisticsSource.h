#pragma once

#include "archive/ArchiveRecords.h"
#include "archive/TrendFigures.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace marovane {

// Where the statistics window reads the archive and the live record. Every call returns at once; its
// answer comes later on the window's thread, through `done`, so that the window never waits for the
// disk. Nothing is kept between calls: each one reads what it shows.
class StatisticsSource
{
public:
    virtual ~StatisticsSource() = default;

    virtual void recordedPlans(std::function<void(QList<RecordedPlan>)> done) = 0;
    // A plan's figures (period count 0: every count) and its newest `rows` rows, newest first.
    virtual void plan(const QString &plan, qint32 periods, qint32 rows,
        std::function<void(PlanFigures, QList<RecordRow>)> done)
        = 0;
    // The hit rate in percent the plan board shows for `plan` with `periods` periods, over its replay
    // of the recent draws and the draws since; none when the client does not follow it so. Answered
    // at once: it is the client's own figure, not the archive's.
    virtual std::optional<double> replayedRate(const QString &plan, qint32 periods) const = 0;
    // The trend figures over the `newest` newest archived draws (0: all).
    virtual void trends(qint32 newest, std::function<void(TrendFigures)> done) = 0;
    // A page of the archive, newest first, with the number of draws the search finds.
    virtual void draws(DrawQuery query, std::function<void(QList<ArchivedDraw>, qint64)> done) = 0;

    enum class Table { draws, record };
    // Writes the archived draws or the live record as CSV to `path`; the error text when it failed.
    virtual void exportCsv(Table table, const QString &path, std::function<void(bool, QString)> done) = 0;
};

} // namespace marovane
