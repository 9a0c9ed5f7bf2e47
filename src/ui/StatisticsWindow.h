#pragma once

#include "ui/StatisticsSource.h"

#include <QDialog>

#include <array>

#include <optional>

class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace marovane {

class BarChart;

// The archive's statistics: per followed plan the live record (forecasts shown before their draws
// and how they came out), the trend figures of every place and number over the newest 50, 100, 500
// or all archived draws, and the archive itself newest first with a search by issue and date; each
// can be written as CSV. Everything shown is read from the source when the window asks for it.
class StatisticsWindow final : public QDialog
{
    Q_OBJECT

public:
    // `source` outlives the window.
    explicit StatisticsWindow(StatisticsSource &source, QWidget *parent = nullptr);

    // Reads again what every page shows.
    void refresh();
    // Writes the draws or the record as CSV to `path` (the buttons ask for the path first).
    void exportTo(StatisticsSource::Table table, const QString &path);

    // The trend windows offered, in draws (0: all).
    static constexpr std::array<qint32, 4> trendWindows {50, 100, 500, 0};
    // Rows of the record shown, and draws per page of the archive.
    static constexpr qint32 recordRowsShown = 200;
    static constexpr qint32 drawsPerPage = 100;

    QTabWidget *pages() const { return tabs; }
    QComboBox *planBox() const { return planChoice; }
    QLabel *planFiguresLabel() const { return planFigures; }
    QTableWidget *recordTable() const { return records; }
    BarChart *rateChart() const { return rates; }
    QComboBox *trendWindowBox() const { return trendWindow; }
    QComboBox *trendFigureBox() const { return trendFigure; }
    QTableWidget *trendTable() const { return trendCells; }
    QLabel *trendLabel() const { return trendCaption; }
    QLabel *trendLegendLabel() const { return trendLegend; }
    QComboBox *trendPlaceBox() const { return trendPlace; }
    BarChart *trendChart() const { return placeChart; }
    QLineEdit *issueSearch() const { return issueText; }
    QLineEdit *dateSearch() const { return dateText; }
    QTableWidget *drawTable() const { return drawRows; }
    QLabel *drawCountLabel() const { return drawCount; }
    QPushButton *moreButton() const { return more; }

    // A plan's figures as the window writes them.
    static QString figuresText(const PlanFigures &figures);
    // The colour of a cell whose figure stands at `share` (0: the table's lowest, 1: its highest)
    // of its table's range: pale for the lowest, the warm accent for the highest.
    static QColor heatColour(double share);
    // A text colour that reads well on `background`.
    static QColor textColourOn(const QColor &background);

signals:
    // An answer of the source is on show.
    void shown();
    // A CSV file was written, or could not be.
    void exported(bool ok, const QString &error);

private:
    void loadPlans();
    void loadPlan();
    void loadTrends();
    void showTrends();
    void showPlaceChart();
    void showRates(const PlanFigures &figures, std::optional<double> replayed);
    void search();
    void loadDraws(bool fromStart);
    void askExport(StatisticsSource::Table table);

    StatisticsSource &source;
    QTabWidget *tabs = nullptr;
    QComboBox *planChoice = nullptr;
    QLabel *planFigures = nullptr;
    QTableWidget *records = nullptr;
    BarChart *rates = nullptr;
    QComboBox *trendWindow = nullptr;
    QComboBox *trendFigure = nullptr;
    QTableWidget *trendCells = nullptr;
    QLabel *trendCaption = nullptr;
    QLabel *trendLegend = nullptr;
    QComboBox *trendPlace = nullptr;
    BarChart *placeChart = nullptr;
    QLineEdit *issueText = nullptr;
    QLineEdit *dateText = nullptr;
    QTableWidget *drawRows = nullptr;
    QLabel *drawCount = nullptr;
    QPushButton *more = nullptr;
    QList<RecordedPlan> plans;
    TrendFigures trends;
    DrawQuery query;
    std::optional<qint64> lastShownIssue;
};

} // namespace marovane
