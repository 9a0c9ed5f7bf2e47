#pragma once

#include "ui/StatisticsSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace marovane {

// The statistics window's source: reads the archive file on a thread of its own, through a read-only
// connection beside the client's writer, and answers on the thread that asked.
class ArchiveStatistics final : public StatisticsSource
{
public:
    explicit ArchiveStatistics(const QString &archivePath);
    // Waits for a read under way, for at most closeDeadlineMs; answers not yet given are dropped.
    ~ArchiveStatistics() override;
    ArchiveStatistics(const ArchiveStatistics &) = delete;
    ArchiveStatistics &operator=(const ArchiveStatistics &) = delete;

    void recordedPlans(std::function<void(QList<RecordedPlan>)> done) override;
    void plan(const QString &plan, qint32 periods, qint32 rows,
        std::function<void(PlanFigures, QList<RecordRow>)> done) override;
    std::optional<double> replayedRate(const QString &plan, qint32 periods) const override;
    // Where replayedRate reads the client's figure; unset, it has none.
    void setReplayedRates(std::function<std::optional<double>(const QString &, qint32)> rates);
    void trends(qint32 newest, std::function<void(TrendFigures)> done) override;
    void draws(DrawQuery query, std::function<void(QList<ArchivedDraw>, qint64)> done) override;
    void exportCsv(Table table, const QString &path, std::function<void(bool, QString)> done) override;

    static constexpr int closeDeadlineMs = 5000;

private:
    struct Reader;
    // Runs `read` on the archive's thread and hands its result to `answer` here.
    template<typename Result>
    void ask(std::function<Result(Reader &)> read, std::function<void(Result)> answer);

    std::shared_ptr<Reader> reader;
    QThread *thread = nullptr;
    QObject *context = nullptr; // lives on the reading thread
    std::function<std::optional<double>(const QString &, qint32)> replayedRates;
    QObject here; // answers are delivered through it; gone with this object
};

} // namespace marovane
