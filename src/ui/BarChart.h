#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace marovane {

// One bar: its name under it, its figure (none: no data, drawn as an empty outline with "—"), the
// text written above it and its colour.
struct ChartBar
{
    QString label;
    std::optional<double> value;
    QString valueText;
    QColor colour;
};

// A small bar chart in the program's colours: the bars side by side, each figure above its bar and a
// dashed line at the average when there is one. The accessible description carries the figures as
// text; the chart takes the focus by Tab so that a screen reader reaches it.
class BarChart final : public QWidget
{
    Q_OBJECT

public:
    explicit BarChart(QWidget *parent = nullptr);

    // `top`: the figure the full height stands for (0: the largest figure shown).
    void setBars(QList<ChartBar> bars, std::optional<double> average, double top, const QString &description);
    // A line written above the bars.
    void setTitle(const QString &text);
    const QList<ChartBar> &bars() const { return shown; }
    std::optional<double> average() const { return averageValue; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ChartBar> shown;
    std::optional<double> averageValue;
    double topValue = 0;
    QString title;
};

} // namespace marovane
