/*
 * Shows the statistics dialog with three tabs: the live record of a followed plan, per-place trend
 * figures as a heat table with a bar chart, and a paged, searchable archive of draws. Every read
 * goes through StatisticsSource and is answered later. Each loader captures a QPointer to the
 * window and what it asked for, and it drops the answer if the window is gone or the choice has
 * changed since, so a slow answer never overwrites a newer one. Each answer that is kept fills its
 * widgets and emits shown(). CSV exports report back through exported().
 */
#include "StatisticsWindow.h"

#include "BarChart.h"
#include "NumberColours.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marovane {

namespace {

// These are the ten places in order: row r of the trend table and index r of the place combo both
// mean place r + 1.
const QStringList placeNames {QStringLiteral("冠军"), QStringLiteral("亚军"), QStringLiteral("季军"),
    QStringLiteral("第四名"), QStringLiteral("第五名"), QStringLiteral("第六名"), QStringLiteral("第七名"),
    QStringLiteral("第八名"), QStringLiteral("第九名"), QStringLiteral("第十名")};

// Variants are chosen by the dynamic property "look", which the constructor sets on labels and
// buttons before the window is first shown and polished.
const char *const windowStyle = R"(
QDialog { background: #f4f6fa; }
QLabel { color: #1f2a44; }
QLabel[look="figures"] { background: #fbfcfe; border: 1px solid #e1e6ee; border-left: 4px solid #f06a2e;
                         padding: 6px 8px; font-size: 13px; }
QLabel[look="quiet"] { color: #5a6680; font-size: 12px; }
QTabWidget::pane { border: 1px solid #d5dce8; background: #ffffff; top: -1px; }
QTabBar::tab { color: #5a6680; background: #e9edf4; border: 1px solid #d5dce8; border-bottom: none;
               border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 6px 18px; margin-right: 2px; }
QTabBar::tab:selected { color: #1f2a44; background: #ffffff; border-top: 3px solid #f06a2e; font-weight: bold; }
QTabBar::tab:focus { color: #2363b3; }
QTableWidget { border: 1px solid #e1e6ee; background: #ffffff; alternate-background-color: #f4f7fb;
               gridline-color: #e8ecf2; color: #1f2a44; font-size: 12px;
               selection-background-color: #dbe8fb; selection-color: #10203d; }
QTableWidget:focus { border: 2px solid #3b82d6; }
QHeaderView::section { background: #eef2f8; color: #1f2a44; border: none; border-right: 1px solid #e1e6ee;
                       border-bottom: 1px solid #d5dce8; padding: 3px 6px; font-size: 12px; }
QComboBox, QLineEdit { border: 1px solid #b9c4d6; border-radius: 3px; padding: 2px 6px; background: #ffffff;
                       color: #1f2a44; font-size: 12px; min-height: 20px; }
QComboBox:focus, QLineEdit:focus { border: 2px solid #3b82d6; }
QPushButton { color: #ffffff; font-size: 13px; border: 1px solid #1a4f94; border-radius: 4px; padding: 4px 14px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b82d6, stop:1 #2363b3); }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4b92e6, stop:1 #2a70c4); }
QPushButton:pressed { background: #1f5aa3; }
QPushButton:focus { border: 2px solid #ffc266; }
QPushButton:disabled { color: #dfe6f3; background: #a8b4c8; border-color: #98a4b8; }
QPushButton[look="accent"] { border: 1px solid #c9531f;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ff8a3d, stop:1 #e4532a); }
QPushButton[look="accent"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ff9a55, stop:1 #ee6236); }
QPushButton[look="accent"]:focus { border: 2px solid #ffc266; }
)";

// The live bars and the replayed one.
const QColor liveColour(0x3b, 0x82, 0xd6);
const QColor replayColour(0xf0, 0x6a, 0x2e);
const QColor hitColour(0x2e, 0x9d, 0x5b);
const QColor missColour(0xd9, 0x40, 0x2a);
const QColor accentColour(0xf0, 0x6a, 0x2e);

// The number is zero-padded to two digits, so 7 gives "07", matching the trend table's column
// titles and the keys passed to numberColour.
QString numberText(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString figureText(double value)
{
    // Whole values print without decimals and others with two: 5.0 gives "5", and 4.7 gives
    // "4.70".
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 2);
}

QTableWidget *makeTable(const QStringList &columns, const QString &name, QWidget *parent)
{
    // The table starts with no rows and is read-only, selects whole rows, and hides row numbers.
    // Callers set the row count before calling setRow.
    auto *table = new QTableWidget(0, int(columns.size()), parent);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setAccessibleName(name);
    return table;
}

void setRow(QTableWidget *table, int row, const QStringList &cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

// The legend of a heat table: five steps from its lowest figure to its highest.
QString legendText(const QString &figure, int low, int high)
{
    // The figure name is escaped because the legend label shows rich text.
    QString text = QStringLiteral("%1：").arg(figure.toHtmlEscaped());
    for (int step = 0; step <= 4; ++step) {
        const double share = step / 4.0;
        const QColor back = StatisticsWindow::heatColour(share);
        text += QStringLiteral("<span style=\"background:%1; color:%2;\">&nbsp;%3&nbsp;</span>")
                    .arg(back.name(), StatisticsWindow::textColourOn(back).name(),
                        QString::number(qRound(low + share * (high - low))));
    }
    return text + QStringLiteral("&nbsp;&nbsp;颜色越暖，数字越大（各名次号码一同比较；大小单双另比）");
}

QString rateText(std::optional<double> rate)
{
    // QString::number keeps up to six significant digits, so 33.333333 shows as "33.3333%". A
    // missing rate shows as a dash.
    return rate ? QString::number(*rate) + u'%' : QStringLiteral("—");
}

QString timeText(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("—");
    // Seconds since the epoch are shown in the system's local time zone, to the minute.
    return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::systemTimeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

StatisticsWindow::StatisticsWindow(StatisticsSource &source, QWidget *parent)
    : QDialog(parent)
    , source(source)
{
    setWindowTitle(QStringLiteral("开奖统计"));
    setStyleSheet(QString::fromUtf8(windowStyle));
    resize(900, 700);
    tabs = new QTabWidget(this);

    // The live record of a followed plan.
    auto *planPage = new QWidget(tabs);
    // The combo's text includes the period count; loadPlans finds the previous choice again by
    // this full text.
    planChoice = new QComboBox(planPage);
    planChoice->setAccessibleName(QStringLiteral("计划"));
    planFigures = new QLabel(planPage);
    // Plain text, because the figures carry plan names and rates that come from the source.
    planFigures->setTextFormat(Qt::PlainText);
    planFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    planFigures->setProperty("look", QStringLiteral("figures"));
    planFigures->setWordWrap(true);
    planFigures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rates = new BarChart(planPage);
    rates->setAccessibleName(QStringLiteral("中奖率图"));
    rates->setMinimumWidth(320);
    rates->setTitle(QStringLiteral("中奖率：蓝为实测，橙为计划回放"));
    records = makeTable(
        {QStringLiteral("首期"), QStringLiteral("末期"), QStringLiteral("期数"), QStringLiteral("预测"),
            QStringLiteral("结果"), QStringLiteral("结果期号"), QStringLiteral("显示时间")},
        QStringLiteral("实测记录"), planPage);
    auto *planLayout = new QVBoxLayout(planPage);
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(new QLabel(QStringLiteral("计划："), planPage));
    planRow->addWidget(planChoice, 1);
    planLayout->addLayout(planRow);
    auto *figuresRow = new QHBoxLayout;
    figuresRow->addWidget(planFigures, 1);
    figuresRow->addWidget(rates);
    planLayout->addLayout(figuresRow);
    records->horizontalHeader()->setStretchLastSection(true);
    planLayout->addWidget(records, 1);
    tabs->addTab(planPage, QStringLiteral("实测记录"));

    // The trend figures.
    auto *trendPage = new QWidget(tabs);
    trendWindow = new QComboBox(trendPage);
    trendWindow->setAccessibleName(QStringLiteral("统计期数"));
    // Each item keeps its draw count as data, with 0 meaning all draws; loadTrends passes that
    // data to the source.
    for (const qint32 window : trendWindows)
        trendWindow->addItem(
            window == 0 ? QStringLiteral("全部") : QStringLiteral("近%1期").arg(window), window);
    trendFigure = new QComboBox(trendPage);
    trendFigure->setAccessibleName(QStringLiteral("走势数字"));
    // The order of these three items is the index that showTrends and showPlaceChart map to count,
    // since and longestRun. Reordering them would swap the figures shown.
    trendFigure->addItems(
        {QStringLiteral("出现次数"), QStringLiteral("当前遗漏"), QStringLiteral("最大遗漏")});
    QStringList trendColumns;
    for (int number = 1; number <= 10; ++number)
        trendColumns.append(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
    // This gives fourteen columns, ten numbers then big, small, odd and even, matching the 14
    // values per row built in showTrends.
    trendColumns += {QStringLiteral("大"), QStringLiteral("小"), QStringLiteral("单"), QStringLiteral("双")};
    trendCells = makeTable(trendColumns, QStringLiteral("走势"), trendPage);
    trendCells->setRowCount(10);
    trendCells->setVerticalHeaderLabels(placeNames);
    trendCells->verticalHeader()->setVisible(true);
    // Each cell keeps its heat colour: the chosen place is marked in the row's header instead.
    trendCells->setSelectionMode(QAbstractItemView::NoSelection);
    trendCells->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    trendCells->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    trendCells->verticalHeader()->setDefaultSectionSize(24);
    trendCells->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trendCells->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height fits the header plus ten fixed 24-pixel rows and a little border, so all places
    // show without a scroll bar.
    trendCells->setFixedHeight(trendCells->horizontalHeader()->sizeHint().height() + 10 * 24 + 4);
    trendCaption = new QLabel(trendPage);
    trendCaption->setProperty("look", QStringLiteral("quiet"));
    trendLegend = new QLabel(trendPage);
    // The legend label needs rich text for the coloured steps that legendText builds.
    trendLegend->setTextFormat(Qt::RichText);
    trendLegend->setProperty("look", QStringLiteral("quiet"));
    trendPlace = new QComboBox(trendPage);
    trendPlace->setAccessibleName(QStringLiteral("图中名次"));
    trendPlace->addItems(placeNames);
    placeChart = new BarChart(trendPage);
    placeChart->setAccessibleName(QStringLiteral("名次走势图"));
    placeChart->setMinimumHeight(190);
    auto *trendLayout = new QVBoxLayout(trendPage);
    auto *trendRow = new QHBoxLayout;
    trendRow->addWidget(trendWindow);
    trendRow->addWidget(trendFigure);
    trendRow->addWidget(trendCaption, 1);
    trendLayout->addLayout(trendRow);
    trendLayout->addWidget(trendCells);
    trendLayout->addWidget(trendLegend);
    auto *chartRow = new QHBoxLayout;
    auto *placeLabel = new QLabel(QStringLiteral("图中名次："), trendPage);
    placeLabel->setBuddy(trendPlace);
    chartRow->addWidget(placeLabel);
    chartRow->addWidget(trendPlace);
    chartRow->addStretch(1);
    trendLayout->addLayout(chartRow);
    trendLayout->addWidget(placeChart, 1);
    tabs->addTab(trendPage, QStringLiteral("走势"));

    // The archive, newest first.
    auto *drawPage = new QWidget(tabs);
    issueText = new QLineEdit(drawPage);
    issueText->setPlaceholderText(QStringLiteral("期号"));
    issueText->setAccessibleName(QStringLiteral("按期号查找"));
    dateText = new QLineEdit(drawPage);
    dateText->setPlaceholderText(QStringLiteral("日期 2026-03-04"));
    dateText->setAccessibleName(QStringLiteral("按日期查找"));
    auto *searchButton = new QPushButton(QStringLiteral("查找"), drawPage);
    drawRows = makeTable({QStringLiteral("期号"), QStringLiteral("开奖时间"), QStringLiteral("开奖号码")},
        QStringLiteral("历史"), drawPage);
    drawCount = new QLabel(drawPage);
    more = new QPushButton(QStringLiteral("更多"), drawPage);
    auto *drawLayout = new QVBoxLayout(drawPage);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(issueText);
    searchRow->addWidget(dateText);
    searchRow->addWidget(searchButton);
    drawLayout->addLayout(searchRow);
    drawLayout->addWidget(drawRows, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(drawCount, 1);
    pageRow->addWidget(more);
    drawLayout->addLayout(pageRow);
    tabs->addTab(drawPage, QStringLiteral("历史"));

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    QPushButton *exportDraws
        = buttons->addButton(QStringLiteral("导出开奖CSV…"), QDialogButtonBox::ActionRole);
    QPushButton *exportRecord
        = buttons->addButton(QStringLiteral("导出记录CSV…"), QDialogButtonBox::ActionRole);
    // Only the close button gets the accent look; the export buttons keep the default blue.
    for (QAbstractButton *button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole)
            button->setProperty("look", QStringLiteral("accent"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(exportDraws, &QPushButton::clicked, this, [this] { askExport(StatisticsSource::Table::draws); });
    connect(
        exportRecord, &QPushButton::clicked, this, [this] { askExport(StatisticsSource::Table::record); });
    // Changing the plan reads that plan again. loadPlans blocks this signal while it refills the
    // combo, then calls loadPlan once itself.
    connect(planChoice, &QComboBox::currentIndexChanged, this, [this] { loadPlan(); });
    connect(trendWindow, &QComboBox::currentIndexChanged, this, [this] { loadTrends(); });
    // A new figure only redraws from the stored trends. A new window (the line above) asks the
    // source again.
    connect(trendFigure, &QComboBox::currentIndexChanged, this, [this] { showTrends(); });
    connect(trendPlace, &QComboBox::currentIndexChanged, this, [this] { showPlaceChart(); });
    // Moving the table's current cell to a row picks that place for the chart, and the place
    // combo's own signal then redraws it. A row of -1 (no current cell) is ignored.
    connect(trendCells, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            trendPlace->setCurrentIndex(row);
    });
    connect(searchButton, &QPushButton::clicked, this, [this] { search(); });
    connect(issueText, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(dateText, &QLineEdit::returnPressed, this, [this] { search(); });
    // "More" continues after the last issue shown, keeping the current query. Searching starts
    // again from the newest draw.
    connect(more, &QPushButton::clicked, this, [this] { loadDraws(false); });
    // The window starts by reading all three tabs.
    refresh();
}

void StatisticsWindow::refresh()
{
    // The three reads are independent, and each one's answer fills only its own tab.
    loadPlans();
    loadTrends();
    // The archive restarts from the newest draw, using whatever is typed in the search fields.
    loadDraws(true);
}

QString StatisticsWindow::figuresText(const PlanFigures &figures)
{
    // Each marker is replaced in order. The four-string arg fills %6 to %9 with the overall rate
    // and the three recent rates, and the chained int args fill the rest.
    return QStringLiteral("实测预测%1期：中%2期，挂%3期，等开%4期，无法判定%5期；中奖率%6\n"
                          "近20期%7，近50期%8，近100期%9；最长连挂%10期，当前连挂%11期；始于%12")
        .arg(figures.forecasts)
        .arg(figures.hits)
        .arg(figures.misses)
        .arg(figures.open)
        .arg(figures.undecided)
        .arg(rateText(figures.hitRate), rateText(figures.recentRates.at(0)),
            rateText(figures.recentRates.at(1)), rateText(figures.recentRates.at(2)))
        .arg(figures.longestMisses)
        .arg(figures.currentMisses)
        .arg(timeText(figures.since));
}

void StatisticsWindow::loadPlans()
{
    QPointer<StatisticsWindow> self(this);
    source.recordedPlans([self](QList<RecordedPlan> found) {
        if (!self)
            return;
        // The label shown before the reload is remembered, so the same plan stays chosen if it is
        // still recorded.
        const QString wanted = self->planChoice->currentText();
        self->plans = std::move(found);
        // The blocker stays active until this answer returns, so clearing and refilling the combo
        // starts no loadPlan of its own.
        const QSignalBlocker quiet(self->planChoice);
        self->planChoice->clear();
        for (const RecordedPlan &plan : std::as_const(self->plans))
            self->planChoice->addItem(QStringLiteral("%1（%2期）").arg(plan.plan).arg(plan.periods));
        // findText gives -1 when the old label is gone, and qMax turns that into the first plan.
        self->planChoice->setCurrentIndex(qMax(0, self->planChoice->findText(wanted)));
        // With no recorded plans, everything on the tab is cleared here and shown() is emitted
        // directly, since there is no plan to read.
        if (self->plans.isEmpty()) {
            self->planFigures->setText(QStringLiteral("还没有实测记录：窗口在开奖前显示的预测会记在这里。"));
            self->showRates(PlanFigures(), std::nullopt);
            self->records->setRowCount(0);
            emit self->shown();
            return;
        }
        // This call is made directly because the blocked combo emitted nothing.
        self->loadPlan();
    });
}

void StatisticsWindow::loadPlan()
{
    const int index = planChoice->currentIndex();
    if (index < 0 || index >= plans.size())
        return;
    QPointer<StatisticsWindow> self(this);
    // The plan is copied, not referenced, so the answer can compare it with whatever is chosen
    // when it arrives.
    const RecordedPlan plan = plans.at(index);
    source.plan(
        plan.plan, plan.periods, recordRowsShown, [self, plan](PlanFigures figures, QList<RecordRow> rows) {
            // The answer is dropped when the window is gone or another plan has been chosen since.
            // value() gives a default plan for an index past the list, which then does not match.
            if (!self || self->planChoice->currentIndex() < 0
                || self->plans.value(self->planChoice->currentIndex()) != plan)
                return;
            self->planFigures->setText(figuresText(figures));
            // The replayed rate is read synchronously from the source, next to the archive's
            // figures that just came.
            self->showRates(figures, self->source.replayedRate(plan.plan, plan.periods));
            self->records->setRowCount(int(rows.size()));
            for (int r = 0; r < rows.size(); ++r) {
                const RecordRow &row = rows.at(r);
                setRow(self->records, r,
                    {QString::number(row.shown.firstIssue), QString::number(row.shown.lastIssue),
                        QString::number(row.shown.periods), row.shown.forecast,
                        RecordRow::outcomeText(row.outcome),
                        row.outcomeIssue ? QString::number(*row.outcomeIssue) : QString(),
                        timeText(row.shown.shownAt)});
                // 中 and 挂 in the streak strip's colours.
                if (row.outcome == ForecastOutcome::hit || row.outcome == ForecastOutcome::missed) {
                    // Column 4 is the outcome column. setRow has just created its item, so the
                    // pointer is not null.
                    QTableWidgetItem *outcome = self->records->item(r, 4);
                    outcome->setForeground(row.outcome == ForecastOutcome::hit ? hitColour : missColour);
                    QFont bold = outcome->font();
                    bold.setBold(true);
                    outcome->setFont(bold);
                }
            }
            emit self->shown();
        });
}

void StatisticsWindow::loadTrends()
{
    QPointer<StatisticsWindow> self(this);
    const qint32 window = trendWindow->currentData().toInt();
    // The window's draw count is captured, and an answer for a count no longer chosen is dropped.
    source.trends(window, [self, window](TrendFigures figures) {
        if (!self || self->trendWindow->currentData().toInt() != window)
            return;
        // The figures are kept so that a change of figure or place can redraw without reading
        // again.
        self->trends = figures;
        self->showTrends();
        emit self->shown();
    });
}

QColor StatisticsWindow::heatColour(double share)
{
    // From the window's pale blue through a light amber to the orange accent.
    struct Stop
    {
        double at;
        QColor colour;
    };
    static const std::array<Stop, 4> stops {Stop {0.0, QColor(0xf2, 0xf6, 0xfc)},
        Stop {0.35, QColor(0xfd, 0xe8, 0xc8)}, Stop {0.7, QColor(0xfb, 0xa8, 0x6a)},
        Stop {1.0, QColor(0xe4, 0x53, 0x2a)}};
    // Shares outside 0 to 1 are clamped, and the colour is interpolated linearly between the two
    // stops around the share.
    share = std::clamp(share, 0.0, 1.0);
    size_t upper = 1;
    // This finds the first stop from index 1 whose position is not below the share, and it stops
    // at the last stop. For share 0.5, upper moves past 0.35 and stops at 0.7, so t = (0.5 − 0.35)
    // / 0.35 ≈ 0.43. Share 0 gives t = 0 at the first stop; share 1 gives t = 1 at the last stop.
    while (upper + 1 < stops.size() && share > stops[upper].at)
        ++upper;
    const Stop &a = stops[upper - 1];
    const Stop &b = stops[upper];
    const double t = (share - a.at) / (b.at - a.at);
    const auto mix = [t](int from, int to) { return qRound(from + (to - from) * t); };
    return QColor(mix(a.colour.red(), b.colour.red()), mix(a.colour.green(), b.colour.green()),
        mix(a.colour.blue(), b.colour.blue()));
}

QColor StatisticsWindow::textColourOn(const QColor &background)
{
    // This is the weighted brightness with the 0.299/0.587/0.114 weights. The deepest orange stop
    // comes to about 0.48 and gets white text; the pale stops come out above 0.6 and get the dark
    // text.
    const double light = 0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
    return light < 0.6 ? QColor(Qt::white) : QColor(0x1f, 0x2a, 0x44);
}

void StatisticsWindow::showTrends()
{
    // value_or(0) only guards the format; with no draws the other caption is shown.
    trendCaption->setText(trends.draws == 0 ? QStringLiteral("存档中还没有开奖")
                                            : QStringLiteral("统计%1期：%2期至%3期")
                                                  .arg(trends.draws)
                                                  .arg(trends.firstIssue.value_or(0))
                                                  .arg(trends.lastIssue.value_or(0)));
    const int figure = trendFigure->currentIndex();
    // Each row is a place. Columns 0 to 9 hold the chosen figure for numbers 01 to 10, and columns
    // 10 to 13 hold the big, small, odd and even counts.
    std::array<std::array<int, 14>, 10> values {};
    for (int place = 1; place <= 10; ++place) {
        for (int number = 1; number <= 10; ++number) {
            const NumberTrend &trend = trends.at(place, number);
            values[place - 1][number - 1] = figure == 0 ? trend.count
                : figure == 1                           ? trend.since
                                                        : trend.longestRun;
        }
        const PlaceShape &shape = trends.shapes.at(place - 1);
        values[place - 1][10] = shape.big;
        values[place - 1][11] = shape.small;
        values[place - 1][12] = shape.odd;
        values[place - 1][13] = shape.even;
    }
    // One scale for the hundred number cells, another for the big, small, odd and even counts.
    const auto range = [&](int from, int to) {
        // The scan starts from the first row's value in that column span, so low and high are real
        // values from the table.
        int low = values[0][from];
        int high = low;
        for (const auto &row : values)
            for (int column = from; column < to; ++column) {
                low = std::min(low, row[column]);
                high = std::max(high, row[column]);
            }
        return std::pair {low, high};
    };
    const std::pair numbers = range(0, 10);
    const std::pair shapes = range(10, 14);
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 14; ++column) {
            const auto [low, high] = column < 10 ? numbers : shapes;
            const int value = values[row][column];
            auto *cell = new QTableWidgetItem(QString::number(value));
            // The share is the value's position in its own scale. With low 2, high 10 and value 6,
            // it is 0.5. When every value in a scale is equal, all its cells take the palest
            // colour.
            const QColor back = heatColour(high > low ? double(value - low) / (high - low) : 0.0);
            cell->setBackground(back);
            cell->setForeground(textColourOn(back));
            cell->setTextAlignment(Qt::AlignCenter);
            // Each redraw creates new items; the table deletes the ones they replace.
            trendCells->setItem(row, column, cell);
        }
    }
    // The legend shows the number cells' scale only.
    trendLegend->setText(legendText(trendFigure->currentText(), numbers.first, numbers.second));
    // The chart and the marked row header are redrawn too, since they show the same figure.
    showPlaceChart();
}

void StatisticsWindow::showPlaceChart()
{
    const int place = trendPlace->currentIndex() + 1;
    // An empty place combo gives index -1, so place 0, and nothing is drawn.
    if (place < 1 || place > 10)
        return;
    for (int row = 0; row < 10; ++row) {
        // Every header is created again so the mark moves off the previously chosen place.
        auto *header = new QTableWidgetItem(placeNames.at(row));
        if (row == place - 1) {
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            header->setForeground(accentColour);
            header->setText(QStringLiteral("▸ ") + placeNames.at(row));
        }
        trendCells->setVerticalHeaderItem(row, header);
    }
    const int figure = trendFigure->currentIndex();
    QList<ChartBar> bars;
    QStringList parts;
    double sum = 0;
    for (int number = 1; number <= 10; ++number) {
        const NumberTrend &trend = trends.at(place, number);
        // This uses the same mapping from figure index to field as showTrends.
        const int value = figure == 0 ? trend.count : figure == 1 ? trend.since : trend.longestRun;
        sum += value;
        const QString name = numberText(number);
        // With no archived draws, each bar gets no value instead of a zero.
        bars.append({name, trends.draws == 0 ? std::nullopt : std::optional<double>(value),
            QString::number(value), numberColour(name)});
        parts.append(figure == 0 ? QStringLiteral("%1 出现%2次").arg(name).arg(value)
                : figure == 1    ? QStringLiteral("%1 遗漏%2期").arg(name).arg(value)
                                 : QStringLiteral("%1 最大遗漏%2期").arg(name).arg(value));
    }
    // This is the mean over the ten numbers. Counts summing to 47 give 4.7, shown as "4.70" by
    // figureText.
    const double average = sum / 10;
    const QString description = trends.draws == 0
        ? QStringLiteral("%1：存档中还没有开奖").arg(placeNames.at(place - 1))
        : QStringLiteral("%1（%2，%3）：%4；平均%5")
              .arg(placeNames.at(place - 1), trendFigure->currentText(), trendWindow->currentText(),
                  parts.join(QStringLiteral("，")), figureText(average));
    placeChart->setTitle(
        QStringLiteral("%1 · %2（%3）")
            .arg(placeNames.at(place - 1), trendFigure->currentText(), trendWindow->currentText()));
    // The average goes to the chart with the bars, and it is left out when there are no draws.
    placeChart->setBars(
        bars, trends.draws == 0 ? std::nullopt : std::optional<double>(average), 0, description);
}

void StatisticsWindow::showRates(const PlanFigures &figures, std::optional<double> replayed)
{
    QList<ChartBar> bars;
    QStringList parts;
    // There is one live bar per recent window, then the replay bar, all in percent.
    for (size_t i = 0; i < PlanFigures::recentWindows.size(); ++i) {
        const QString name = QStringLiteral("近%1期").arg(PlanFigures::recentWindows.at(i));
        bars.append({name, figures.recentRates.at(i), rateText(figures.recentRates.at(i)), liveColour});
        parts.append(name + u' ' + rateText(figures.recentRates.at(i)));
    }
    bars.append({QStringLiteral("回放"), replayed, rateText(replayed), replayColour});
    parts.append(QStringLiteral("计划回放 ") + rateText(replayed));
    // The first three parts (the recent windows) are joined with commas, and the replay part
    // follows after a semicolon.
    rates->setBars(bars, std::nullopt, 100,
        QStringLiteral("中奖率：实测") + parts.mid(0, 3).join(QStringLiteral("，")) + QStringLiteral("；")
            + parts.last());
}

void StatisticsWindow::search()
{
    loadDraws(true);
}

void StatisticsWindow::loadDraws(bool fromStart)
{
    if (fromStart) {
        // A new search drops the previous query, rows and paging position, so the first page
        // starts from the newest draw.
        query = DrawQuery();
        query.issueContains = issueText->text().trimmed();
        query.date = dateText->text().trimmed();
        query.limit = drawsPerPage;
        drawRows->setRowCount(0);
        lastShownIssue.reset();
    }
    // Set on every call: none on a fresh search, otherwise the oldest issue shown so far.
    query.beforeIssue = lastShownIssue;
    // The button stays off until the answer comes, so the same page cannot be asked for twice.
    more->setEnabled(false);
    QPointer<StatisticsWindow> self(this);
    const DrawQuery asked = query;
    source.draws(asked, [self, asked](QList<ArchivedDraw> page, qint64 total) {
        // The answer is dropped when the search text changed or the paging position moved since
        // the request was made. Otherwise a late page would be appended after the wrong rows.
        if (!self || self->query.issueContains != asked.issueContains || self->query.date != asked.date
            || self->lastShownIssue != asked.beforeIssue)
            return;
        const int first = self->drawRows->rowCount();
        self->drawRows->setRowCount(first + int(page.size()));
        for (int r = 0; r < page.size(); ++r)
            setRow(self->drawRows, first + r, {page.at(r).issue, page.at(r).drawTime, page.at(r).numbers});
        if (!page.isEmpty())
            self->lastShownIssue = ArchivedDraw::issueNumber(page.last().issue);
        self->drawCount->setText(
            QStringLiteral("共%1期，已显示%2期").arg(total).arg(self->drawRows->rowCount()));
        // More pages are offered only after a full page with rows still missing. With a limit of
        // 50 and 120 draws, pages of 50 and 50 keep the button on, and the final 20 turns it off.
        self->more->setEnabled(page.size() == asked.limit && self->drawRows->rowCount() < total);
        emit self->shown();
    });
}

void StatisticsWindow::askExport(StatisticsSource::Table table)
{
    const bool draws = table == StatisticsSource::Table::draws;
    const QString path = QFileDialog::getSaveFileName(this,
        draws ? QStringLiteral("导出开奖CSV") : QStringLiteral("导出记录CSV"),
        draws ? QStringLiteral("历史.csv") : QStringLiteral("实测记录.csv"), QStringLiteral("CSV (*.csv)"));
    // An empty path means the save dialog was cancelled.
    if (!path.isEmpty())
        exportTo(table, path);
}

void StatisticsWindow::exportTo(StatisticsSource::Table table, const QString &path)
{
    QPointer<StatisticsWindow> self(this);
    source.exportCsv(table, path, [self](bool ok, QString error) {
        // The result goes out as a signal only while the window still exists.
        if (self)
            emit self->exported(ok, error);
    });
}

} // namespace marovane
