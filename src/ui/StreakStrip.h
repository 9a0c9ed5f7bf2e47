#pragma once

#include "plan/PlanStreaks.h"

#include <QWidget>

namespace marovane {

// Beside the shown plan's text: its hits and misses, the current and the longest run of misses,
// and the outcomes of the latest forecasts as a row of cells (中 hit, 挂 miss), oldest on the left.
class StreakStrip final : public QWidget
{
    Q_OBJECT

public:
    explicit StreakStrip(QWidget *parent = nullptr);

    void setStreaks(const PlanStreaks &streaks);
    const PlanStreaks &streaks() const { return shown; }

    // "中12 挂5 当前连挂2 最长连挂4": the figures on the left of the strip.
    static QString figures(const PlanStreaks &streaks);
    // "近20期 中中挂中…": the cells as a text, for the tool tip and screen readers.
    static QString recentText(const PlanStreaks &streaks);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PlanStreaks shown;
};

} // namespace marovane
