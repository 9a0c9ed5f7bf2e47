/*
 * Builds the frameless, fixed-size main window. Every control is placed at absolute coordinates
 * and styled by one sheet whose rules select on a "look" property or on object names. Button
 * clicks are re-emitted as the window's signals, except copying, which is handled here. The web
 * view and its page are built only on first request. Tab moves through a fixed list of controls,
 * and an event filter on those same controls flags focus that came from the keyboard so the sheet
 * can mark it. The background picture is rendered once per pixel ratio and copied into each
 * repaint.
 */
#include "MainWindow.h"

#include "AccessibleText.h"
#include "BalloonTip.h"
#include "HistoryDelegate.h"
#include "NumberLabel.h"
#include "PlanEditBox.h"
#include "ServicePage.h"
#include "StreakStrip.h"
#include "TitleLabel.h"
#include "UserGesture.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace marovane {

namespace {

// These are logical pixels. paintEvent renders the picture at this size times the device pixel
// ratio, then copies from it by window coordinates.
const QSize backgroundSize(1050, 700);
// Set on a control while it has a focus the keyboard gave it; the style draws the focus then.
const char *const keyboardFocusProperty = "keyboardFocus";

// Applied once to the whole window, so controls created afterwards pick it up too. The
// keyboardFocus rules only take effect because eventFilter re-polishes a control whenever that
// property flips.
const char *const windowStyle = R"(
QLabel { color: #1f2a44; }
QLabel[look="title"] { color: #eef2fa; font-size: 14px; font-weight: bold; padding-left: 24px; }
QLabel[look="head"] { font-size: 15px; font-weight: bold; padding-left: 12px; }
QLabel[look="issue"] { color: #ffffff; font-size: 13px; font-weight: bold; }
QLabel[look="onTrack"] { color: #d9e4f5; font-size: 13px; }
QLabel[look="countdown"] { color: #ffc266; font-size: 19px; font-weight: bold; }
QLabel[look="columns"] { color: #5a6680; font-size: 12px; }
QLabel#planHeading { color: #1f2a44; font-size: 13px; font-weight: bold;
                     border-left: 4px solid #f06a2e; padding-left: 8px; }
QFrame#planHeadingRule { background: #e1e6ee; }
QPushButton[look="picture"] { border: none; background: transparent; padding: 0; }
QPushButton[look="picture"]:hover { background: rgba(255, 255, 255, 38); }
QPushButton[look="picture"]:pressed { background: rgba(255, 255, 255, 70); }
QPushButton#图形按钮1:hover { background: #d9402a; }
QPushButton#图形按钮1:pressed { background: #b8321f; }
QPushButton[look="action"] {
    color: #ffffff; font-size: 13px; border: 1px solid #1a4f94; border-radius: 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b82d6, stop:1 #2363b3);
}
QPushButton[look="action"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4b92e6, stop:1 #2a70c4);
}
QPushButton[look="action"]:pressed { background: #1f5aa3; }
QPushButton[look="accent"] {
    color: #ffffff; font-size: 13px; border: 1px solid #c9531f; border-radius: 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ff8a3d, stop:1 #e4532a);
}
QPushButton[look="accent"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ff9a55, stop:1 #ee6236);
}
QPushButton[look="accent"]:pressed { background: #cf4a22; }
QComboBox { border: 1px solid #b9c4d6; border-radius: 3px; padding: 0 2px 0 6px; background: #ffffff;
            color: #1f2a44; font-size: 12px; }
QComboBox::drop-down { width: 13px; border: none; }
QComboBox::down-arrow { image: url(:/pictures/arrow-down.svg); width: 8px; height: 5px; }
PlanEditBox, QPlainTextEdit#编辑框_计划 { background: #fbfcfe; color: #1f2a44; border: none;
    font-size: 13px; selection-background-color: #cfe0fa; selection-color: #10203d; }
QTreeWidget { border: none; background: #ffffff; alternate-background-color: #f4f7fb; color: #1f2a44;
              font-size: 12px; selection-background-color: #dbe8fb; selection-color: #10203d; outline: 0; }
QTreeWidget::item { height: 20px; }
QPushButton[look="picture"][keyboardFocus="true"] { background: rgba(255, 255, 255, 70);
                                                    border: 2px solid #ffc266; outline: none; }
QPushButton[look="action"][keyboardFocus="true"], QPushButton[look="accent"][keyboardFocus="true"] {
    border: 2px solid #ffc266; outline: none; }
QComboBox[keyboardFocus="true"] { border: 2px solid #3b82d6; }
PlanEditBox[keyboardFocus="true"], QTreeWidget[keyboardFocus="true"] { border: 2px solid #3b82d6; }
QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }
QScrollBar::handle:vertical { background: #c3ccda; border-radius: 4px; min-height: 24px; }
QScrollBar::handle:vertical:hover { background: #a8b4c8; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }
QScrollBar::handle:horizontal { background: #c3ccda; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }
)";

// Sets the object name from UTF-8, so non-Latin names survive, and the geometry relative to the
// parent. It returns the same pointer with its own type, so callers can keep the concrete widget.
template<typename Widget>
Widget *place(Widget *widget, const char *name, const QRect &geometry, const char *look = nullptr)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(geometry);
    // Without a look, the control matches only the sheet's general rules and those that select its
    // object name.
    if (look)
        widget->setProperty("look", QString::fromLatin1(look));
    return widget;
}

QLabel *label(
    QWidget *parent, const char *name, const QRect &geometry, const QString &text, const char *look = nullptr)
{
    auto *widget = place(new QLabel(text, parent), name, geometry, look);
    // Mouse events pass through to whatever lies beneath the label.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setTextFormat(Qt::PlainText); // some show the service's words
    return widget;
}

// Every button made here is reached by Tab, not by a click, which is why keyboardOrder lists them
// explicitly.
QPushButton *button(
    QWidget *parent, const char *name, const QRect &geometry, const QString &text, const char *look)
{
    auto *widget = place(new QPushButton(text, parent), name, geometry, look);
    widget->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches every button (Tab), and Enter presses it as Space does; a click
    // leaves the focus where it was.
    widget->setFocusPolicy(Qt::TabFocus);
    widget->setAutoDefault(true);
    return widget;
}

// The window is a window to a screen reader too (a plain widget would be a bare panel there).
QAccessibleInterface *accessibleWindow(const QString &, QObject *object)
{
    // For any other object the factory returns null, so Qt falls back to its usual interfaces.
    if (auto *window = qobject_cast<MainWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

MainWindow::MainWindow(UrlOpener &urlOpener, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint)
    , opener(urlOpener)
    , background(new QSvgRenderer(QStringLiteral(":/pictures/background.svg"), this))
{
    setObjectName(QStringLiteral("Marovane"));
    // The function-local static makes the factory install happen once per process, however many
    // windows are constructed.
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    Q_UNUSED(accessibleAsWindow)
    setFixedSize(designSize);
    // Setting the sheet before the controls are built means each child is styled as it is created.
    setStyleSheet(QString::fromUtf8(windowStyle));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));

    // The build order sets stacking among overlapping siblings, since later ones lie on top. The
    // focus filter below must come after every build, because keyboardOrder reads the members they
    // fill in.
    buildTitleBar();
    buildDrawPanel();
    buildPlanArea();
    buildHistory();
    // The focus is shown where the keyboard put it, not after a click or at start.
    for (QWidget *control : keyboardOrder())
        control->installEventFilter(this);
    // The window opens with the focus in the plan, whose text the keyboard can then select.
    plan->setFocus(Qt::OtherFocusReason);

    // The timer is created here but not started; MainView starts and stops it with pauseTimers.
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("时钟_剩余开奖时间"));
    // A coarse timer may drift by a few percent of its interval, which is enough for a countdown
    // label.
    timer->setTimerType(Qt::CoarseTimer);

    balloonTip = new BalloonTip(this);
    balloonTip->setObjectName(QStringLiteral("气球提示框1"));

    // With no primary screen, the window keeps its default position. For example, a free area of
    // 1920x1040 at the origin and a 1050x700 window give a move to (959-524, 519-349) = (435,
    // 170).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        move(free.center() - rect().center());
    }
}

// Deleting the view takes its page, a child of the view, with it. The profile, a child of this
// window, is destroyed only afterwards, by QObject's own child cleanup.
MainWindow::~MainWindow()
{
    // The page must go before the profile it was made with.
    delete web;
}

// The window has no frame, so these two buttons are its only minimise and close. Close goes
// through closeEvent, which emits closed.
void MainWindow::buildTitleBar()
{
    title = place(new TitleLabel(this), "透明标签_窗口标题", {9, 4, 806, 24}, "title");
    minimiseButton = button(this, "图形按钮2", {993, 0, 28, 33}, {}, "picture");
    minimiseButton->setIcon(QIcon(QStringLiteral(":/pictures/minimise.svg")));
    minimiseButton->setIconSize({28, 33});
    minimiseButton->setToolTip(QStringLiteral("最小化"));
    nameControl(minimiseButton, QStringLiteral("最小化"), QStringLiteral("把窗口缩到任务栏"));
    closeButton = button(this, "图形按钮1", {1021, 0, 28, 33}, {}, "picture");
    closeButton->setIcon(QIcon(QStringLiteral(":/pictures/close.svg")));
    closeButton->setIconSize({28, 33});
    closeButton->setToolTip(QStringLiteral("关闭"));
    nameControl(closeButton, QStringLiteral("关闭"), QStringLiteral("关闭窗口并退出程序"));
    connect(minimiseButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

// Number label k sits at x = 33 + 50*(k-1), so k=1 is at 33 and k=10 at 483. It is stored at
// places[k-1], which placeLabel(k) reads back.
void MainWindow::buildDrawPanel()
{
    label(this, "透明标签1", {7, 37, 83, 32}, QStringLiteral("实时开奖"), "head");
    currentIssue = label(
        this, "透明标签_当前期号", {198, 69, 154, 16}, QStringLiteral("当前期号:00000000-00"), "issue");
    currentIssue->setAlignment(Qt::AlignCenter);
    currentIssue->setTextFormat(Qt::PlainText); // the issue comes from the service
    for (int k = 1; k <= 10; ++k) {
        const QByteArray name = "透明标签_开奖" + QByteArray::number(k);
        NumberLabel *number
            = place(new NumberLabel(k, this), name.constData(), {33 + 50 * (k - 1), 98, 27, 28});
        number->setTextFormat(Qt::PlainText);
        number->setNumber(QStringLiteral("00"));
        QFont font = number->font();
        font.setPixelSize(14);
        font.setBold(true);
        number->setFont(font);
        // NumberLabel is not made through label(), so it sets mouse transparency itself.
        number->setAttribute(Qt::WA_TransparentForMouseEvents);
        places.at(size_t(k - 1)) = number;
    }
    label(this, "透明标签17", {65, 171, 115, 16}, QStringLiteral("开奖剩余时间："), "onTrack");
    countdown
        = label(this, "透明标签_开奖时间", {183, 167, 152, 24}, QStringLiteral("00：00：00"), "countdown");
    countdown->setAlignment(Qt::AlignCenter);
    // The accessible name starts from the placeholder text. MainView.showCountdown renames it
    // whenever the text changes.
    nameControl(countdown, countdownName(countdown->text()));
    // Digits and a colon need no shaping; skipping it keeps the repaint each second cheap.
    QFont countdownFont = countdown->font();
    countdownFont.setStyleStrategy(QFont::PreferNoShaping);
    countdown->setFont(countdownFont);
}

// The plan box is 395 px high. setPlanNames shrinks it to 365 while plans are followed, leaving
// 222+365 = 587 for the streak strip below it.
void MainWindow::buildPlanArea()
{
    plan = place(new PlanEditBox(this), "编辑框_计划", {5, 222, 530, 395});
    plan->setHeading(QStringLiteral("计划详情"));
    nameControl(plan, QStringLiteral("计划详情"),
        QStringLiteral("只读的计划文字；Ctrl+C 复制选中的文字，未选中时复制全部"));

    // The canvas lies over the top right corner of the plan box.
    canvas = place(new QWidget(this), "画板_期数设置", {332, 222, 186, 32});
    // Auto-fill paints the palette's Window colour, which setCanvasColour changes, so the plan
    // text under the canvas does not show through.
    canvas->setAutoFillBackground(true);
    QLabel *periodsTitle = label(canvas, "透明标签7", {12, 4, 77, 24}, QStringLiteral("公式期数设置"));
    periods = place(new QComboBox(canvas), "组合框_公式期数", {89, 5, 40, 20});
    periods->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    periods->setCursor(Qt::PointingHandCursor);
    nameControl(periods, QStringLiteral("公式期数"), QStringLiteral("一次预测覆盖的期数，按“切换”生效"));
    nameControl(periods->view(), QStringLiteral("公式期数"));
    // Where the desktop names a combo box by its value, the label is its name.
    periodsTitle->setBuddy(periods);
    switchButton = button(canvas, "超级按钮_期数切换", {128, 0, 57, 31}, QStringLiteral("切换"), "action");
    nameControl(switchButton, QStringLiteral("切换"), QStringLiteral("按选中的公式期数重新生成计划"));
    // The switch button sits on the combo box's right edge; keep the box whole on top of it.
    periods->raise();

    clearButton = button(
        this, "超级按钮_清理计划", {178, 621, 146, 34}, QStringLiteral("清理计划并重新获取"), "accent");
    copyButton = button(this, "超级按钮_复制", {451, 622, 57, 31}, QStringLiteral("复制"), "action");
    nameControl(clearButton, QStringLiteral("清理计划并重新获取"), QStringLiteral("按开奖历史重新生成计划"));
    nameControl(copyButton, QStringLiteral("复制"), QStringLiteral("把全部计划文字复制到剪贴板"));
    nameScrollBars(plan, QStringLiteral("计划详情"));

    chooseButton
        = button(this, "超级按钮_选择计划", {20, 622, 120, 31}, QStringLiteral("选择计划"), "action");
    // Shown only while several plans are followed.
    tabs = place(new QTabBar(this), "计划标签", {96, 224, 232, 30});
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    tabs->hide();
    // Strip y 587 plus height 30 ends at 617, the same bottom edge as the full-height plan box.
    streaks = place(new StreakStrip(this), "连挂统计", {5, 587, 530, 30});
    streaks->setAccessibleName(QStringLiteral("连挂统计"));
    tabs->setAccessibleName(QStringLiteral("跟随的计划"));
    // The bar's own arrows, when the tabs do not fit, carry the toolkit's English names.
    for (QToolButton *arrow : tabs->findChildren<QToolButton *>()) {
        if (arrow->accessibleName() == QLatin1String("Scroll Left"))
            nameControl(arrow, QStringLiteral("向左滚动计划标签"));
        else if (arrow->accessibleName() == QLatin1String("Scroll Right"))
            nameControl(arrow, QStringLiteral("向右滚动计划标签"));
    }
    streaks->hide();

    nameControl(chooseButton, QStringLiteral("选择计划"), QStringLiteral("选择跟随的计划"));
    // Most clicks are only forwarded as signals; whoever owns the window decides what they do.
    connect(chooseButton, &QPushButton::clicked, this, &MainWindow::choosePlansClicked);
    statisticsButton
        = button(this, "超级按钮_开奖统计", {334, 622, 107, 31}, QStringLiteral("开奖统计"), "action");
    nameControl(statisticsButton, QStringLiteral("开奖统计"),
        QStringLiteral("打开开奖统计：各计划的实测记录、号码走势和全部开奖历史"));
    connect(statisticsButton, &QPushButton::clicked, this, &MainWindow::statisticsClicked);
    // QTabBar reports -1 when it becomes empty, and that index is not forwarded.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            emit planTabChosen(index);
    });
    connect(switchButton, &QPushButton::clicked, this, &MainWindow::periodSwitchClicked);
    connect(clearButton, &QPushButton::clicked, this, &MainWindow::clearClicked);
    connect(copyButton, &QPushButton::clicked, this, &MainWindow::copyPlan);
    // Ctrl+C with no selection in the plan box and the copy button end in the same copy.
    connect(plan, &PlanEditBox::copyAllRequested, this, &MainWindow::copyPlan);
}

// Hiding the header leaves the column titles to the label above. The first column's width is
// measured so the numbers column lines up under its title.
void MainWindow::buildHistory()
{
    label(this, "透明标签2", {546, 37, 230, 32}, QStringLiteral("历史开奖"), "head");
    QLabel *columns
        = label(this, "标签1", {546, 69, 230, 25}, QStringLiteral("     开奖期号        开奖号"), "columns");

    history = place(new QTreeWidget(this), "超级列表框_历史开奖", {546, 93, 230, 565});
    history->setColumnCount(2);
    history->setHeaderLabels({QStringLiteral("开奖期号"), QStringLiteral("开奖号")});
    history->setHeaderHidden(true); // the label above carries the column titles
    history->setRootIsDecorated(false);
    history->setUniformRowHeights(true);
    history->setAlternatingRowColors(true);
    history->setIndentation(0);
    history->setFocusPolicy(Qt::StrongFocus);
    nameControl(history, QStringLiteral("历史开奖"), QStringLiteral("最近的开奖，最新的在最上面"));
    nameScrollBars(history, QStringLiteral("历史开奖"));
    history->setSelectionMode(QAbstractItemView::SingleSelection);
    history->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    history->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The delegate paints only column 1; the issue column keeps the default painting. The list is
    // the delegate's parent and deletes it.
    history->setItemDelegateForColumn(1, new HistoryDelegate(history));
    // The numbers column starts under its title in the label above.
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    const int issueWidth = QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("     开奖期号     "));
    history->header()->setStretchLastSection(true);
    history->header()->setMinimumSectionSize(40);
    // The measured width is clamped to 70..100. For example, 112 px becomes 100 and 64 px becomes
    // 70; the last section stretches over the rest.
    history->setColumnWidth(0, qBound(70, issueWidth, 100));
    Q_UNUSED(columns)
}

// The view is built on first use, not in the constructor. Either accessor builds the view and its
// page together.
QWebEngineView *MainWindow::webView()
{
    if (!web)
        buildWebView();
    return web;
}

// The page exists only once the view does, so this builds the view first when needed.
ServicePage *MainWindow::servicePage()
{
    if (!web)
        buildWebView();
    return page;
}

// A profile made without a storage name is Qt's off-the-record profile. The page's parent is the
// view, which is why the destructor deletes the view before the profile goes.
void MainWindow::buildWebView()
{
    web = place(new QWebEngineView(this), "超文本浏览框1", {786, 42, 259, 616});
    // Nothing of the page is kept on disk.
    auto *profile = new QWebEngineProfile(this);
    page = new ServicePage(profile, opener, new UserGesture(web), web);
    page->setBackgroundColor(Qt::white);
    // The page may not read local files even if content is loaded from one.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    web->setPage(page);
    web->setContextMenuPolicy(Qt::NoContextMenu);
    web->setAcceptDrops(false);
    nameControl(web, QStringLiteral("服务页面"));
    // A child created after its parent is shown stays hidden until shown explicitly.
    web->show(); // the window may already be on the screen
}

// Both bars are named, including the history's horizontal bar, which is always off.
void MainWindow::nameScrollBars(QAbstractScrollArea *area, const QString &areaName)
{
    nameControl(area->verticalScrollBar(), areaName + QStringLiteral(" 竖向滚动条"));
    nameControl(area->horizontalScrollBar(), areaName + QStringLiteral(" 横向滚动条"));
}

// The web view is left out of this list, so Tab never enters the page. The same list decides which
// controls the focus filter watches.
QList<QWidget *> MainWindow::keyboardOrder() const
{
    // The period choice and its switch, the plan and its buttons, the history, then the title
    // bar's buttons.
    return {periods, switchButton, tabs, plan, chooseButton, clearButton, statisticsButton, copyButton,
        history, minimiseButton, closeButton};
}

// It steps through keyboardOrder with wrap-around. For example, backwards from periods (index 0)
// gives (0-1+11)%11 = 10, the close button.
bool MainWindow::focusNextPrevChild(bool next)
{
    // Tab goes round the window's own controls only: the HTML view would keep it in the page.
    const QList<QWidget *> order = keyboardOrder();
    const qsizetype at = order.indexOf(focusWidget());
    for (qsizetype step = 1; step <= order.size(); ++step) {
        // When focus is outside the list, Tab starts at the first control and Shift+Tab at the
        // last.
        const qsizetype index = at < 0 ? (next ? step - 1 : order.size() - step)
                                       : (at + (next ? step : -step) + order.size()) % order.size();
        QWidget *control = order.at(index);
        // Hidden or disabled controls are skipped, such as the tabs while no plans are followed.
        if (control->isVisible() && control->isEnabled()) {
            control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // The base behaviour is used only when no listed control is visible and enabled.
    return QWidget::focusNextPrevChild(next);
}

// FocusOut always computes false, so leaving a control clears its mark. The property is written
// only when it changes.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The window losing or regaining the activation leaves the mark as it was.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const bool byKeyboard = event->type() == QEvent::FocusIn
                && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                    || reason == Qt::ShortcutFocusReason);
            auto *control = static_cast<QWidget *>(watched);
            if (control->property(keyboardFocusProperty).toBool() != byKeyboard) {
                control->setProperty(keyboardFocusProperty, byKeyboard);
                // Qt does not re-evaluate style sheet selectors when a dynamic property changes,
                // so unpolish and polish are needed for the keyboardFocus rules to apply.
                control->style()->unpolish(control);
                control->style()->polish(control);
                control->update();
            }
        }
    }
    // The event is never consumed; the control still gets its focus event.
    return QWidget::eventFilter(watched, event);
}

// Signals are blocked while the bar is rebuilt, so removing, adding and selecting tabs emit no
// planTabChosen; only later user choices do. Any non-empty list shows the bar and the strip and
// shortens the plan; an empty one restores the full height.
void MainWindow::setPlanNames(const QStringList &names, int shown)
{
    const QSignalBlocker block(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (const QString &name : names)
        tabs->addTab(name);
    tabs->setCurrentIndex(shown);
    const bool several = !names.isEmpty();
    tabs->setVisible(several);
    streaks->setVisible(several);
    plan->setGeometry(several ? QRect(5, 222, 530, 365) : QRect(5, 222, 530, 395));
    // Raising after the geometry change keeps the tabs and the canvas above the plan box they
    // overlap.
    tabs->raise();
    canvas->raise();
}

// The colour shows only because the canvas auto-fills its background from this palette role.
void MainWindow::setCanvasColour(const QColor &colour)
{
    QPalette palette = canvas->palette();
    palette.setColor(QPalette::Window, colour);
    canvas->setPalette(palette);
}

// The whole plan text is copied, whatever is selected. The tip is anchored at the top centre of
// the copy button, mapped to screen coordinates.
void MainWindow::copyPlan()
{
    QGuiApplication::clipboard()->setText(plan->toPlainText());
    const QPoint tip(copyButton->x() + copyButton->width() / 2, copyButton->y());
    balloonTip->showAt(mapToGlobal(tip), QStringLiteral("已复制到剪辑版"));
}

// For example, at ratio 1.5 the cache is 1575x1050 pixels, and an update area of (10,20) 100x50 is
// copied from source (15,30) 150x75.
void MainWindow::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(backgroundSize) * ratio).toSize();
    // The size check rebuilds the cache only when the ratio changes, such as after moving to a
    // screen with another scale.
    if (backgroundCache.size() != pixels) {
        // Drawn once per pixel ratio, so the picture stays sharp on high-DPI screens and a
        // repaint only copies pixels.
        QPixmap picture(pixels);
        // White shows wherever the SVG is transparent.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        background->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.end();
        picture.setDevicePixelRatio(ratio);
        backgroundCache = picture;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawPixmap(
        area, backgroundCache, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

// The close is always accepted. The closed signal tells the owner the window is going.
void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

} // namespace marovane
