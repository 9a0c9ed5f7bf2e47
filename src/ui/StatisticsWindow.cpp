#include "StatisticsWindow.h"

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

namespace marovane {

namespace {

const QStringList placeNames {QStringLiteral("冠军"), QStringLiteral("亚军"), QStringLiteral("季军"),
    QStringLiteral("第四名"), QStringLiteral("第五名"), QStringLiteral("第六名"), QStringLiteral("第七名"),
    QStringLiteral("第八名"), QStringLiteral("第九名"), QStringLiteral("第十名")};

QTableWidget *makeTable(const QStringList &columns, const QString &name, QWidget *parent)
{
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

QString rateText(std::optional<double> rate)
{
    return rate ? QString::number(*rate) + u'%' : QStringLiteral("—");
}

QString timeText(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::systemTimeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

StatisticsWindow::StatisticsWindow(StatisticsSource &source, QWidget *parent)
    : QDialog(parent)
    , source(source)
{
    setWindowTitle(QStringLiteral("开奖统计"));
    resize(860, 600);
    tabs = new QTabWidget(this);

    // The live record of a followed plan.
    auto *planPage = new QWidget(tabs);
    planChoice = new QComboBox(planPage);
    planChoice->setAccessibleName(QStringLiteral("计划"));
    planFigures = new QLabel(planPage);
    planFigures->setTextFormat(Qt::PlainText);
    planFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    records = makeTable(
        {QStringLiteral("首期"), QStringLiteral("末期"), QStringLiteral("期数"), QStringLiteral("预测"),
            QStringLiteral("结果"), QStringLiteral("结果期号"), QStringLiteral("显示时间")},
        QStringLiteral("实盘记录"), planPage);
    auto *planLayout = new QVBoxLayout(planPage);
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(new QLabel(QStringLiteral("计划："), planPage));
    planRow->addWidget(planChoice, 1);
    planLayout->addLayout(planRow);
    planLayout->addWidget(planFigures);
    planLayout->addWidget(records, 1);
    tabs->addTab(planPage, QStringLiteral("实盘记录"));

    // The trend figures.
    auto *trendPage = new QWidget(tabs);
    trendWindow = new QComboBox(trendPage);
    trendWindow->setAccessibleName(QStringLiteral("统计期数"));
    for (const qint32 window : trendWindows)
        trendWindow->addItem(
            window == 0 ? QStringLiteral("全部") : QStringLiteral("近%1期").arg(window), window);
    trendFigure = new QComboBox(trendPage);
    trendFigure->setAccessibleName(QStringLiteral("走势数字"));
    trendFigure->addItems(
        {QStringLiteral("出现次数"), QStringLiteral("当前遗漏"), QStringLiteral("最大遗漏")});
    QStringList trendColumns;
    for (int number = 1; number <= 10; ++number)
        trendColumns.append(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
    trendColumns += {QStringLiteral("大"), QStringLiteral("小"), QStringLiteral("单"), QStringLiteral("双")};
    trendCells = makeTable(trendColumns, QStringLiteral("号码走势"), trendPage);
    trendCells->setRowCount(10);
    trendCells->setVerticalHeaderLabels(placeNames);
    trendCells->verticalHeader()->setVisible(true);
    trendCaption = new QLabel(trendPage);
    auto *trendLayout = new QVBoxLayout(trendPage);
    auto *trendRow = new QHBoxLayout;
    trendRow->addWidget(trendWindow);
    trendRow->addWidget(trendFigure);
    trendRow->addWidget(trendCaption, 1);
    trendLayout->addLayout(trendRow);
    trendLayout->addWidget(trendCells, 1);
    tabs->addTab(trendPage, QStringLiteral("号码走势"));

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
        QStringLiteral("开奖存档"), drawPage);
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
    tabs->addTab(drawPage, QStringLiteral("开奖存档"));

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    QPushButton *exportDraws
        = buttons->addButton(QStringLiteral("导出开奖CSV…"), QDialogButtonBox::ActionRole);
    QPushButton *exportRecord
        = buttons->addButton(QStringLiteral("导出记录CSV…"), QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(exportDraws, &QPushButton::clicked, this, [this] { askExport(StatisticsSource::Table::draws); });
    connect(
        exportRecord, &QPushButton::clicked, this, [this] { askExport(StatisticsSource::Table::record); });
    connect(planChoice, &QComboBox::currentIndexChanged, this, [this] { loadPlan(); });
    connect(trendWindow, &QComboBox::currentIndexChanged, this, [this] { loadTrends(); });
    connect(trendFigure, &QComboBox::currentIndexChanged, this, [this] { showTrends(); });
    connect(searchButton, &QPushButton::clicked, this, [this] { search(); });
    connect(issueText, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(dateText, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(more, &QPushButton::clicked, this, [this] { loadDraws(false); });
    refresh();
}

void StatisticsWindow::refresh()
{
    loadPlans();
    loadTrends();
    loadDraws(true);
}

QString StatisticsWindow::figuresText(const PlanFigures &figures)
{
    return QStringLiteral("实盘预测%1期：中%2期，挂%3期，等开%4期，无法判定%5期；中奖率%6\n"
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
        const QString wanted = self->planChoice->currentText();
        self->plans = std::move(found);
        const QSignalBlocker quiet(self->planChoice);
        self->planChoice->clear();
        for (const RecordedPlan &plan : std::as_const(self->plans))
            self->planChoice->addItem(QStringLiteral("%1（%2期）").arg(plan.plan).arg(plan.periods));
        self->planChoice->setCurrentIndex(qMax(0, self->planChoice->findText(wanted)));
        if (self->plans.isEmpty()) {
            self->planFigures->setText(QStringLiteral("还没有实盘记录：窗口在开奖前显示的预测会记在这里。"));
            self->records->setRowCount(0);
            emit self->shown();
            return;
        }
        self->loadPlan();
    });
}

void StatisticsWindow::loadPlan()
{
    const int index = planChoice->currentIndex();
    if (index < 0 || index >= plans.size())
        return;
    QPointer<StatisticsWindow> self(this);
    const RecordedPlan plan = plans.at(index);
    source.plan(
        plan.plan, plan.periods, recordRowsShown, [self, plan](PlanFigures figures, QList<RecordRow> rows) {
            if (!self || self->planChoice->currentIndex() < 0
                || self->plans.value(self->planChoice->currentIndex()) != plan)
                return;
            self->planFigures->setText(figuresText(figures));
            self->records->setRowCount(int(rows.size()));
            for (int r = 0; r < rows.size(); ++r) {
                const RecordRow &row = rows.at(r);
                setRow(self->records, r,
                    {QString::number(row.shown.firstIssue), QString::number(row.shown.lastIssue),
                        QString::number(row.shown.periods), row.shown.forecast,
                        RecordRow::outcomeText(row.outcome),
                        row.outcomeIssue ? QString::number(*row.outcomeIssue) : QString(),
                        timeText(row.shown.shownAt)});
            }
            emit self->shown();
        });
}

void StatisticsWindow::loadTrends()
{
    QPointer<StatisticsWindow> self(this);
    const qint32 window = trendWindow->currentData().toInt();
    source.trends(window, [self, window](TrendFigures figures) {
        if (!self || self->trendWindow->currentData().toInt() != window)
            return;
        self->trends = figures;
        self->showTrends();
        emit self->shown();
    });
}

void StatisticsWindow::showTrends()
{
    trendCaption->setText(trends.draws == 0 ? QStringLiteral("存档中还没有开奖")
                                            : QStringLiteral("统计%1期：%2期至%3期")
                                                  .arg(trends.draws)
                                                  .arg(trends.firstIssue.value_or(0))
                                                  .arg(trends.lastIssue.value_or(0)));
    const int figure = trendFigure->currentIndex();
    for (int place = 1; place <= 10; ++place) {
        QStringList cells;
        for (int number = 1; number <= 10; ++number) {
            const NumberTrend &trend = trends.at(place, number);
            cells.append(QString::number(figure == 0 ? trend.count
                    : figure == 1                    ? trend.since
                                                     : trend.longestRun));
        }
        const PlaceShape &shape = trends.shapes.at(place - 1);
        cells += {QString::number(shape.big), QString::number(shape.small), QString::number(shape.odd),
            QString::number(shape.even)};
        setRow(trendCells, place - 1, cells);
    }
}

void StatisticsWindow::search()
{
    loadDraws(true);
}

void StatisticsWindow::loadDraws(bool fromStart)
{
    if (fromStart) {
        query = DrawQuery();
        query.issueContains = issueText->text().trimmed();
        query.date = dateText->text().trimmed();
        query.limit = drawsPerPage;
        drawRows->setRowCount(0);
        lastShownIssue.reset();
    }
    query.beforeIssue = lastShownIssue;
    more->setEnabled(false);
    QPointer<StatisticsWindow> self(this);
    const DrawQuery asked = query;
    source.draws(asked, [self, asked](QList<ArchivedDraw> page, qint64 total) {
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
        self->more->setEnabled(page.size() == asked.limit && self->drawRows->rowCount() < total);
        emit self->shown();
    });
}

void StatisticsWindow::askExport(StatisticsSource::Table table)
{
    const bool draws = table == StatisticsSource::Table::draws;
    const QString path = QFileDialog::getSaveFileName(this,
        draws ? QStringLiteral("导出开奖CSV") : QStringLiteral("导出记录CSV"),
        draws ? QStringLiteral("开奖存档.csv") : QStringLiteral("实盘记录.csv"),
        QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        exportTo(table, path);
}

void StatisticsWindow::exportTo(StatisticsSource::Table table, const QString &path)
{
    QPointer<StatisticsWindow> self(this);
    source.exportCsv(table, path, [self](bool ok, QString error) {
        if (self)
            emit self->exported(ok, error);
    });
}

} // namespace marovane
