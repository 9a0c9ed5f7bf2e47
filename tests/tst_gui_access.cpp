// The main window for people who use a screen reader or the keyboard: what the accessibility
// interfaces report for each control, before and after a new draw, and how the keyboard moves
// through the window and presses its buttons.
#include "GuiTestSupport.h"
#include "TestHost.h"

#include "ui/BalloonTip.h"
#include "ui/MainView.h"
#include "ui/MainWindow.h"
#include "ui/PlanEditBox.h"
#include "ui/StreakStrip.h"
#include "ui/TitleLabel.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

using namespace marovane;

namespace {

const QString firstIssue = QStringLiteral("733402");
const QString firstNumbers = QStringLiteral("07,08,03,01,02,04,05,06,10,09");

// More plans followed than their tabs have room for, so the tab bar shows its arrows.
const QStringList severalPlans {QStringLiteral("冠军5胆"), QStringLiteral("前3名5*5*5注"),
    QStringLiteral("4号车位置"), QStringLiteral("亚军单双"), QStringLiteral("10号大小"),
    QStringLiteral("冠亚和值单双"), QStringLiteral("前5独胆")};

// The window with one draw, one history row and a countdown on show; with `plans`, several plans
// followed (the tabs and the streak strip on show), else the default plan alone.
struct Rig
{
    RecordingOpener opener;
    MainWindow window {opener};
    MainView view;

    explicit Rig(const QStringList &plans = {})
    {
        view.attach(&window);
        window.titleLabel()->setText(QStringLiteral("Marovane"));
        view.showDraw(QStringLiteral("当前期号：") + firstIssue, firstNumbers);
        view.addHistoryRow(firstIssue, firstNumbers);
        view.showCountdown(QStringLiteral("02：05"));
        window.setPlanNames(plans, 0);
        PlanStreaks streaks;
        streaks.hits = 3;
        streaks.misses = 2;
        streaks.currentMisses = 1;
        streaks.longestMisses = 2;
        streaks.recent = {RecordState::hit, RecordState::missed, RecordState::missed, RecordState::hit,
            RecordState::hit, RecordState::missed};
        window.streakStrip()->setStreaks(streaks);
    }
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    template<typename T>
    T *control(const char *name, std::source_location where = std::source_location::current())
    {
        return test::designControl<T>(&window, name, where);
    }
    static QAccessibleInterface *accessible(QObject *object)
    {
        return QAccessible::queryAccessibleInterface(object);
    }
    QString name(const char *designName)
    {
        return accessible(control<QWidget>(designName))->text(QAccessible::Name);
    }
};

// The events the window sends to assistive technology, as (kind, object).
QList<QPair<QAccessible::Event, QObject *>> events;

void recordEvent(QAccessibleEvent *event)
{
    events.append({event->type(), event->object()});
}

int countEvents(QAccessible::Event kind)
{
    return int(std::count_if(
        events.cbegin(), events.cend(), [kind](const auto &event) { return event.first == kind; }));
}

} // namespace

class TestGuiAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As a screen reader does when it starts: the desktop's accessibility status (its bus starts
    // when first asked) says one runs, and Qt's bridge turns accessibility on in this process.
    void initTestCase()
    {
        // Never on the bus of the user's desktop, which would turn the screen reader on there.
        if (!test::onPrivateSessionBus())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage enable
            = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        bus.call(enable);
    }
    void init() { test::failOnUnexpectedWarnings(); }

    // Every control as a screen reader reads it: its role and its name.
    void controls_data()
    {
        QTest::addColumn<QByteArray>("designName");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        const int button = QAccessible::Button;
        const int text = QAccessible::StaticText;
        QTest::newRow("minimise") << QByteArray("图形按钮2") << button << "最小化";
        QTest::newRow("close") << QByteArray("图形按钮1") << button << "关闭";
        QTest::newRow("issue") << QByteArray("透明标签_当前期号") << text << "当前期号：733402";
        QTest::newRow("first place") << QByteArray("透明标签_开奖1") << text << "冠军 07";
        QTest::newRow("second place") << QByteArray("透明标签_开奖2") << text << "亚军 08";
        QTest::newRow("third place") << QByteArray("透明标签_开奖3") << text << "第三名 03";
        QTest::newRow("tenth place") << QByteArray("透明标签_开奖10") << text << "第十名 09";
        QTest::newRow("countdown") << QByteArray("透明标签_开奖时间") << text << "开奖剩余时间 02：05";
        QTest::newRow("plan") << QByteArray("编辑框_计划") << int(QAccessible::EditableText) << "计划详情";
        QTest::newRow("switch") << QByteArray("超级按钮_期数切换") << button << "切换";
        QTest::newRow("choose plans") << QByteArray("超级按钮_选择计划") << button << "选择计划";
        QTest::newRow("clear") << QByteArray("超级按钮_清理计划") << button << "清理计划并重新获取";
        QTest::newRow("statistics") << QByteArray("超级按钮_开奖统计") << button << "开奖统计";
        QTest::newRow("copy") << QByteArray("超级按钮_复制") << button << "复制";
        QTest::newRow("history") << QByteArray("超级列表框_历史开奖") << int(QAccessible::Tree) << "历史开奖";
    }
    void controls()
    {
        QFETCH(QByteArray, designName);
        QFETCH(int, role);
        QFETCH(QString, name);
        Rig rig;
        QAccessibleInterface *control = Rig::accessible(rig.control<QWidget>(designName.constData()));
        QVERIFY(control);
        QCOMPARE(int(control->role()), role);
        QCOMPARE(control->text(QAccessible::Name), name);
    }

    // The period choice is labelled by its title, which is how a screen reader names a combo box
    // where its name is its value.
    void periodChoiceLabelled()
    {
        Rig rig;
        QAccessibleInterface *combo = Rig::accessible(rig.control<QComboBox>("组合框_公式期数"));
        QCOMPARE(combo->role(), QAccessible::ComboBox);
        QStringList labels;
        for (const auto &relation : combo->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList {QStringLiteral("公式期数设置")});
        QCOMPARE(rig.control<QComboBox>("组合框_公式期数")->accessibleName(), QStringLiteral("公式期数"));
    }

    // Several plans followed: the tab bar, each tab, the streak strip and the tab bar's arrows are
    // named for what they are.
    void severalPlansNamed()
    {
        Rig rig(severalPlans);
        QVERIFY(rig.showActive());
        auto *tabs = rig.control<QTabBar>("计划标签");
        QVERIFY(tabs->isVisible());
        QAccessibleInterface *bar = Rig::accessible(tabs);
        QCOMPARE(bar->role(), QAccessible::PageTabList);
        // The toolkit reads a tab list by its current tab, as desktops do; the bar's own name stays on
        // the widget.
        QCOMPARE(bar->text(QAccessible::Name), severalPlans.first());
        QCOMPARE(tabs->accessibleName(), QStringLiteral("跟随的计划"));
        QStringList tabNames;
        QStringList arrows;
        for (int i = 0; i < bar->childCount(); ++i) {
            QAccessibleInterface *child = bar->child(i);
            if (child->role() == QAccessible::PageTab)
                tabNames << child->text(QAccessible::Name);
            else if (child->role() == QAccessible::Button && !child->state().invisible)
                arrows << child->text(QAccessible::Name);
        }
        QCOMPARE(tabNames, severalPlans);
        // The arrows are on show: the tabs do not fit the bar.
        QCOMPARE(tabs->findChildren<QToolButton *>().size(), 2);
        for (const QToolButton *arrow : tabs->findChildren<QToolButton *>())
            QVERIFY(arrow->isVisible());
        arrows.sort();
        QCOMPARE(
            arrows, (QStringList {QStringLiteral("向右滚动计划标签"), QStringLiteral("向左滚动计划标签")}));

        auto *strip = rig.control<StreakStrip>("连挂统计");
        QVERIFY(strip->isVisible());
        QAccessibleInterface *stripNode = Rig::accessible(strip);
        QCOMPARE(stripNode->text(QAccessible::Name), QStringLiteral("连挂统计"));
        QCOMPARE(stripNode->text(QAccessible::Description),
            QStringLiteral("中3 挂2 当前连挂1 最长连挂2，近6期 中挂挂中中挂"));
    }

    // Nothing a screen reader can land on is without a name: the window's whole accessible tree,
    // the HTML view's own content aside; with the default plan alone and with several plans.
    void nothingUnnamed_data()
    {
        QTest::addColumn<QStringList>("plans");
        QTest::newRow("default plan") << QStringList();
        QTest::newRow("several plans") << severalPlans;
    }
    void nothingUnnamed()
    {
        QFETCH(QStringList, plans);
        Rig rig(plans);
        rig.window.webView();
        QVERIFY(rig.showActive());
        QStringList unnamed;
        QCOMPARE(Rig::accessible(&rig.window)->role(), QAccessible::Window); // a frame, not a bare panel
        QList<QAccessibleInterface *> pending {Rig::accessible(&rig.window)};
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeFirst();
            const QAccessible::Role role = node->role();
            const bool container = role == QAccessible::Client || role == QAccessible::Grouping
                || role == QAccessible::Pane || role == QAccessible::Separator || role == QAccessible::Border
                || role == QAccessible::Window || role == QAccessible::Document
                || role == QAccessible::WebDocument;
            if (!container && !node->state().invisible && node->text(QAccessible::Name).trimmed().isEmpty()) {
                const QObject *object = node->object();
                unnamed << QStringLiteral("%1 (role %2)")
                               .arg(object ? object->objectName() + u' '
                                           + QLatin1String(object->metaObject()->className())
                                           : QStringLiteral("child of ")
                                           + node->parent()->text(QAccessible::Name))
                               .arg(int(role));
            }
            if (role == QAccessible::WebDocument
                || (node->object() && node->object() == static_cast<QObject *>(rig.window.webView())))
                continue; // the service's page names its own content
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // A new draw renames the numbers, the issue and the history's new row, and is announced once;
    // the countdown's ticks rename the countdown and announce nothing.
    void newDraw()
    {
        Rig rig;
        events.clear();
        // Qt sends accessibility events only while assistive technology listens.
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            MAROVANE_HOST_MISSING("no accessibility bus: dbus-run-session and at-spi2-core are needed");
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
        const auto restore = qScopeGuard([previous] { QAccessible::installUpdateHandler(previous); });

        rig.view.showCountdown(QStringLiteral("00：01"));
        rig.view.showCountdown(QStringLiteral("00：00"));
        rig.view.showCountdown(QStringLiteral("正在开奖……"));
        QCOMPARE(rig.name("透明标签_开奖时间"), QStringLiteral("正在开奖"));
        QCOMPARE(rig.control<QLabel>("透明标签_开奖时间")->text(), QStringLiteral("正在开奖……"));
        QCOMPARE(countEvents(QAccessible::Alert), 0);

        rig.view.showDraw(
            QStringLiteral("当前期号：733403"), QStringLiteral("10,09,08,07,06,05,04,03,02,01"));
        rig.view.addHistoryRow(QStringLiteral("733403"), QStringLiteral("10,09,08,07,06,05,04,03,02,01"));
        rig.view.showCountdown(QStringLiteral("04：59"));
        QCOMPARE(countEvents(QAccessible::Alert), 1);
        QLabel *issueLabel = rig.control<QLabel>("透明标签_当前期号");
        const auto alert = std::find_if(events.cbegin(), events.cend(),
            [](const auto &event) { return event.first == QAccessible::Alert; });
        QCOMPARE(alert->second, static_cast<QObject *>(issueLabel));
        QAccessibleInterface *issue = Rig::accessible(issueLabel);
        QCOMPARE(issue->text(QAccessible::Name), QStringLiteral("当前期号：733403"));
        QCOMPARE(issue->text(QAccessible::Description),
            QStringLiteral("冠军 10 亚军 09 第三名 08 第四名 07 第五名 06 第六名 05 第七名 04 第八名 03 "
                           "第九名 02 第十名 01"));
        QCOMPARE(rig.name("透明标签_开奖1"), QStringLiteral("冠军 10"));
        QCOMPARE(rig.name("透明标签_开奖10"), QStringLiteral("第十名 01"));
        QCOMPARE(rig.name("透明标签_开奖时间"), QStringLiteral("开奖剩余时间 04：59"));

        QTreeWidget *history = rig.control<QTreeWidget>("超级列表框_历史开奖");
        QCOMPARE(history->topLevelItemCount(), 2);
        QCOMPARE(history->topLevelItem(0)->data(0, Qt::AccessibleTextRole).toString(),
            QStringLiteral("开奖期号 733403"));
        QCOMPARE(history->topLevelItem(0)->data(1, Qt::AccessibleTextRole).toString(),
            QStringLiteral(
                "开奖号 冠军 10 亚军 09 第三名 08 第四名 07 第五名 06 第六名 05 第七名 04 第八名 03 "
                "第九名 02 第十名 01"));

        events.clear();
        for (int second = 58; second > 48; --second)
            rig.view.showCountdown(QStringLiteral("04：%1").arg(second));
        QCOMPARE(countEvents(QAccessible::Alert), 0);
    }

    // A window test that looks up a control the window lacks fails with the control's design name
    // and goes on with a stand-in instead of stopping on a null pointer.
    void missingControlNamed()
    {
        RecordingOpener opener;
        MainWindow window(opener);
        QEXPECT_FAIL("", "the window has no such control: the lookup fails, naming it", Continue);
        auto *missing = test::designControl<QPushButton>(&window, "超级按钮_不存在");
        QVERIFY(missing);
        QCOMPARE(missing->objectName(), QStringLiteral("stand-in for 超级按钮_不存在"));
        QCOMPARE(missing->parent(), static_cast<QObject *>(&window));
    }

    // Tab reaches the controls in reading order and comes round again, Shift+Tab goes back; the
    // HTML view is left out. With several plans the tabs come between the switch and the plan.
    void tabOrder_data()
    {
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QStringList>("order");
        const QStringList before {QStringLiteral("组合框_公式期数"), QStringLiteral("超级按钮_期数切换")};
        const QStringList after {QStringLiteral("编辑框_计划"), QStringLiteral("超级按钮_选择计划"),
            QStringLiteral("超级按钮_清理计划"), QStringLiteral("超级按钮_开奖统计"),
            QStringLiteral("超级按钮_复制"), QStringLiteral("超级列表框_历史开奖"),
            QStringLiteral("图形按钮2"), QStringLiteral("图形按钮1")};
        QTest::newRow("default plan") << QStringList() << before + after;
        QTest::newRow("several plans")
            << severalPlans << before + QStringList {QStringLiteral("计划标签")} + after;
    }
    void tabOrder()
    {
        QFETCH(QStringList, plans);
        QFETCH(QStringList, order);
        Rig rig(plans);
        rig.window.webView();
        QVERIFY(rig.showActive());
        rig.control<QWidget>("组合框_公式期数")->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int i = 0; i <= order.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            reached << (focus ? focus->objectName() : QStringLiteral("(none)"));
            QTest::keyClick(focus ? focus : &rig.window, Qt::Key_Tab);
        }
        QCOMPARE(reached, order + QStringList {order.first()});
        // The last Tab went on to the second control: back twice is round to the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), order.last());
    }

    // Enter presses the button that has the focus, as Space does (Space is the toolkit's own for
    // every button; Enter is the window's choice).
    void keysPressButtons_data()
    {
        QTest::addColumn<QByteArray>("designName");
        QTest::addColumn<int>("key");
        for (const char *name : {"图形按钮2", "图形按钮1", "超级按钮_期数切换", "超级按钮_选择计划",
                 "超级按钮_清理计划", "超级按钮_开奖统计", "超级按钮_复制"}) {
            QTest::addRow("%s enter", name) << QByteArray(name) << int(Qt::Key_Return);
            QTest::addRow("%s keypad enter", name) << QByteArray(name) << int(Qt::Key_Enter);
        }
    }
    void keysPressButtons()
    {
        QFETCH(QByteArray, designName);
        QFETCH(int, key);
        Rig rig;
        QVERIFY(rig.showActive());
        auto *button = rig.control<QPushButton>(designName.constData());
        QCOMPARE(button->focusPolicy(), Qt::TabFocus); // a click does not take the focus
        button->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(clicked.count(), 1);
    }

    // Ctrl+C in the plan copies the selection, or with nothing selected the whole plan as the copy
    // button does; Ctrl+X copies the same way and leaves the text.
    void planCopyKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<bool>("balloon");
        const QString plan = QStringLiteral("733401期 前5独胆【03】 733402期→中\n当前计划统计：总计1期");
        QTest::newRow("copy, nothing selected") << int(Qt::Key_C) << 0 << plan << true;
        QTest::newRow("copy, a selection") << int(Qt::Key_C) << 6 << plan.left(6) << false;
        QTest::newRow("cut, nothing selected") << int(Qt::Key_X) << 0 << plan << true;
        QTest::newRow("cut, a selection") << int(Qt::Key_X) << 6 << plan.left(6) << false;
    }
    void planCopyKeys()
    {
        QFETCH(int, key);
        QFETCH(int, selected);
        QFETCH(QString, copied);
        QFETCH(bool, balloon);
        Rig rig;
        QVERIFY(rig.showActive());
        auto *plan = rig.control<PlanEditBox>("编辑框_计划");
        plan->setContent(QStringLiteral("733401期 前5独胆【03】 733402期→中\r\n当前计划统计：总计1期"));
        const QString before = plan->toPlainText();
        QTextCursor cursor = plan->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(selected, QTextCursor::KeepAnchor);
        plan->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        plan->setFocus(Qt::TabFocusReason);

        QTest::keyClick(plan, Qt::Key(key), Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), copied);
        auto *tip = rig.control<BalloonTip>("气球提示框1");
        QCOMPARE(tip->isVisible(), balloon);
        QCOMPARE(tip->accessibleName(), balloon ? QStringLiteral("已复制到剪辑版") : QString());
        QCOMPARE(plan->toPlainText(), before);
    }

    // Esc closes nothing, wherever the focus is.
    void escapeKeepsWindow()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        QSignalSpy closed(&rig.window, &MainWindow::closed);
        for (const char *name : {"组合框_公式期数", "编辑框_计划", "超级列表框_历史开奖", "图形按钮1"}) {
            auto *control = rig.control<QWidget>(name);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Escape);
        }
        QTest::keyClick(&rig.window, Qt::Key_Escape);
        QCOMPARE(closed.count(), 0);
        QVERIFY(rig.window.isVisible());
    }

    // The focus is drawn where the keyboard put it; a click or the window's start draws none, so
    // the window looks as it always did.
    void focusShownForKeyboardOnly()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        auto *button = rig.control<QPushButton>("超级按钮_期数切换");
        const QRect area
            = button->geometry().translated(button->parentWidget()->mapTo(&rig.window, QPoint()));
        const QImage unfocused = rig.window.grab(area).toImage();

        rig.control<QWidget>("组合框_公式期数")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QTRY_VERIFY(rig.window.grab(area).toImage() != unfocused);

        // A click elsewhere moves the focus without the keyboard: nothing is drawn for it.
        auto *history = rig.control<QTreeWidget>("超级列表框_历史开奖");
        QTest::mouseClick(history->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), history);
        QCOMPARE(rig.window.grab(area).toImage(), unfocused);
        QCOMPARE(history->property("keyboardFocus").toBool(), false);
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiAccess)
#include "tst_gui_access.moc"
