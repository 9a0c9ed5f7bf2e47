// The tray icon, its menu and the new-draw notification, against the real local service, a tray
// host (tint2) on the test display and, on a session bus of the test's own (it runs itself under
// dbus-run-session), a notification service of the test's own or the dunst notification daemon.
#include "ServiceWindowRig.h"

#include "ui/DBusNotifier.h"
#include "ui/DesktopNotifier.h"
#include "ui/MainWindow.h"
#include "ui/PlanEditBox.h"
#include "ui/TrayNotifier.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <memory>

using namespace marovane;

namespace {

const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");

// The desktop's notification service as the freedesktop interface describes it, keeping what it
// is sent.
class FakeNotifications final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    bool refuse = false;

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &, int)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no room for notifications"));
            return 0;
        }
        shown.append({appName, summary, body, actions});
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) { }

signals:
    void ActionInvoked(uint id, const QString &action);
};

// A notifier for a desktop that cannot show notifications.
class NoNotifications final : public DesktopNotifier
{
public:
    bool isAvailable() const override { return false; }
    void notify(const QString &, const QString &) override { ++calls; }
    int calls = 0;
};

// The local service and the client, with the client's tray.
struct Rig : test::ServiceWindowRig
{
    TrayNotifier *tray() const { return app->trayNotifier(); }
};

} // namespace

class TstGuiTray : public QObject
{
    Q_OBJECT

    QProcess trayHost;
    FakeNotifications fake;
    QDBusConnection fakeBus {QString()};

    void startTrayHost()
    {
        const QString tint2 = QStandardPaths::findExecutable(QStringLiteral("tint2"));
        if (tint2.isEmpty() || trayHost.state() != QProcess::NotRunning)
            return;
        trayHost.start(tint2, {});
        QVERIFY(trayHost.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    }

private slots:
    void initTestCase()
    {
        // Only a bus of the test's own: the tests that need one are never run on the user's desktop bus.
        if (!test::onPrivateSessionBus())
            return;
        // The fake service sits on a connection of its own, so the client's calls really cross the bus.
        fakeBus = QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
        if (fakeBus.isConnected()) {
            QVERIFY(fakeBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
            QVERIFY(fakeBus.registerService(notificationsName));
        }
    }

    void cleanupTestCase()
    {
        if (trayHost.state() != QProcess::NotRunning) {
            trayHost.kill();
            trayHost.waitForFinished(5000);
        }
    }

    void init()
    {
        test::failOnUnexpectedWarnings();
        fake.shown.clear();
        fake.refuse = false;
        if (QByteArrayView(QTest::currentTestFunction()) != "trayStartedLater")
            startTrayHost();
    }

    // The client started before the desktop's panel: its icon goes into the tray once one is there.
    // It runs first, before the other tests start the tray host.
    void trayStartedLater()
    {
        MAROVANE_REQUIRE_HOST(
            !QStandardPaths::findExecutable(QStringLiteral("tint2")).isEmpty(), "tint2 is not installed");
        MAROVANE_REQUIRE_HOST(
            !QSystemTrayIcon::isSystemTrayAvailable(), "another tray host runs on this display");
        Rig rig;
        QVERIFY(rig.start());
        QSystemTrayIcon *icon = rig.tray()->trayIcon();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QVERIFY(icon->geometry().isEmpty()); // nowhere to sit yet

        startTrayHost();
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 20000);
    }

    void latestOutcome_data()
    {
        QTest::addColumn<QString>("planText");
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("outcome");
        const QString plan = QStringLiteral("733401→733403期 前5独胆【03】 733402期→中\n"
                                            "733403→733405期 前5独胆【03】 733404期→无\n"
                                            "733405→733407期 前5独胆【01】 等开\n\n\n"
                                            "当前计划统计：总计2期，中1期，挂1期，中奖率为50%\n"
                                            "彩票有风险，投注需谨慎！");
        QTest::newRow("the draw decided a hit") << plan << "733402"
                                                << "733402期→中";
        QTest::newRow("the draw decided a miss") << plan << "733404"
                                                 << "733404期→无";
        QTest::newRow("the forecast still waits") << plan << "733405"
                                                  << "等开";
        QTest::newRow("windows line ends") << QString(plan).replace(u'\n', QStringLiteral("\r\n")) << "733404"
                                           << "733404期→无";
        QTest::newRow("decided last line") << "1000100期 前5独胆【05】 1000101期→中\n"
                                           << "1000101"
                                           << "1000101期→中";
        QTest::newRow("no forecast line") << "当前计划统计：总计0期，中0期，挂0期，中奖率为0%"
                                          << "1"
                                          << "";
        QTest::newRow("empty") << ""
                               << "1"
                               << "";
    }
    void latestOutcome()
    {
        QFETCH(QString, planText);
        QFETCH(QString, issue);
        QFETCH(QString, outcome);
        QCOMPARE(TrayNotifier::latestOutcome(planText, issue), outcome);
    }

    // A new draw while the window is minimised: one notification with the issue, the ten numbers
    // and the plan's outcome; clicking it brings the window back, clicking another program's does not.
    void newDrawWhileMinimised()
    {
        MAROVANE_REQUIRE_HOST(fakeBus.isConnected(), "no session bus of the test's own (dbus-run-session)");
        DBusNotifier notifier(QStringLiteral("Marovane")); // the client's own kind, on the session bus
        QSignalSpy clicks(&notifier, &DesktopNotifier::clicked);
        Rig rig;
        QVERIFY(rig.start(&notifier));
        QVERIFY(rig.tray());
        QSignalSpy notified(rig.tray(), &TrayNotifier::notified);
        rig.window()->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window()->isMinimized(), 5000);

        const StoredDraw draw = rig.nextDraw();
        QCOMPARE(notified.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown.size(), 1, 10000);
        const FakeNotifications::Shown &shown = fake.shown.at(0);
        QCOMPARE(shown.appName, QStringLiteral("Marovane"));
        QCOMPARE(shown.summary, QStringLiteral("第%1期开奖").arg(draw.issue));
        const QString issue = QString::number(draw.issue);
        const QString outcome = TrayNotifier::latestOutcome(rig.window()->planBox()->toPlainText(), issue);
        QVERIFY(outcome == issue + QStringLiteral("期→中") || outcome == issue + QStringLiteral("期→无")
            || outcome == QStringLiteral("等开"));
        QCOMPARE(
            shown.body, QString(draw.numbers).replace(u',', u' ') + QStringLiteral("\n计划：") + outcome);
        QVERIFY(shown.actions.contains(QStringLiteral("default")));

        // A click on another program's notification, then one on ours. The bus hands them on in that
        // order: once ours has brought the window back, the other's had been taken, and it asked for
        // nothing.
        emit fake.ActionInvoked(99, QStringLiteral("default"));
        emit fake.ActionInvoked(1, QStringLiteral("default"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window()->isMinimized() && rig.window()->isVisible(), 10000);
        QCOMPARE(clicks.count(), 1);
    }

    // Notification daemons read the body as markup: the text sent is shown as text, never as an
    // image, a link or formatting.
    void notificationBodyStaysText()
    {
        MAROVANE_REQUIRE_HOST(fakeBus.isConnected(), "no session bus of the test's own (dbus-run-session)");
        DBusNotifier notifier(QStringLiteral("Marovane"));
        const QString summary = QStringLiteral("第<b>120</b>期开奖");
        notifier.notify(summary, QStringLiteral("01 <img src=\"file:///etc/passwd\"/> & <a href=x>02</a>"));
        QTRY_COMPARE_WITH_TIMEOUT(fake.shown.size(), 1, 10000);
        QCOMPARE(fake.shown.at(0).summary, summary);
        QCOMPARE(fake.shown.at(0).body,
            QStringLiteral(
                "01 &lt;img src=&quot;file:///etc/passwd&quot;/&gt; &amp; &lt;a href=x&gt;02&lt;/a&gt;"));
    }

    // The same draw through a real notification daemon (dunst) in place of the test's own service:
    // the daemon takes it, and once closed its history holds the texts the user saw.
    void realNotificationDaemon()
    {
        const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
        MAROVANE_REQUIRE_HOST(!dunst.isEmpty(), "dunst is not installed");
        MAROVANE_REQUIRE_HOST(fakeBus.isConnected(), "no session bus of the test's own (dbus-run-session)");
        QVERIFY(fakeBus.unregisterService(notificationsName));
        QProcess daemon;
        const auto restore = qScopeGuard([&] {
            daemon.kill();
            daemon.waitForFinished(5000);
            fakeBus.registerService(notificationsName);
        });
        daemon.start(dunst, {});
        QVERIFY(daemon.waitForStarted());
        QDBusConnection bus = QDBusConnection::sessionBus();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(notificationsName).value(), 10000);

        Rig rig;
        QVERIFY(rig.start());
        rig.window()->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window()->isMinimized(), 5000);
        QSignalSpy notified(rig.tray(), &TrayNotifier::notified);
        QSignalSpy inTray(rig.tray(), &TrayNotifier::trayMessageShown);
        const StoredDraw draw = rig.nextDraw();
        QCOMPARE(notified.count(), 1);

        const QString summary = QStringLiteral("第%1期开奖").arg(draw.issue);
        QVariantMap seen;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString command = QStringLiteral("org.dunstproject.cmd0");
                bus.call(QDBusMessage::createMethodCall(notificationsName,
                    QStringLiteral("/org/freedesktop/Notifications"), command,
                    QStringLiteral("NotificationCloseAll")));
                const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(notificationsName,
                    QStringLiteral("/org/freedesktop/Notifications"), command,
                    QStringLiteral("NotificationListHistory")));
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return false;
                QList<QVariantMap> history;
                reply.arguments().at(0).value<QDBusArgument>() >> history;
                for (const QVariantMap &entry : std::as_const(history)) {
                    if (entry.value(QStringLiteral("summary")).toString() == summary)
                        seen = entry;
                }
                return !seen.isEmpty();
            }(),
            10000);
        QCOMPARE(seen.value(QStringLiteral("appname")).toString(), QStringLiteral("Marovane"));
        QVERIFY2(seen.value(QStringLiteral("body"))
                     .toString()
                     .startsWith(QString(draw.numbers).replace(u',', u' ')),
            qPrintable(seen.value(QStringLiteral("body")).toString()));
        QCOMPARE(inTray.count(), 0); // the daemon showed it, not the tray icon
    }

    // The window the user works in gets no notification; a hidden one does.
    void inSightOrNot_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::addColumn<int>("notifications");
        QTest::newRow("active window") << false << 0;
        QTest::newRow("hidden window") << true << 1;
    }
    void inSightOrNot()
    {
        QFETCH(bool, hide);
        QFETCH(int, notifications);
        MAROVANE_REQUIRE_HOST(fakeBus.isConnected(), "no session bus of the test's own (dbus-run-session)");
        Rig rig;
        QVERIFY(rig.start());
        if (hide) {
            rig.window()->hide();
        } else {
            rig.window()->activateWindow();
            QTRY_VERIFY_WITH_TIMEOUT(rig.window()->isActiveWindow(), 10000);
        }
        QSignalSpy notified(rig.tray(), &TrayNotifier::notified);
        rig.nextDraw();
        QCOMPARE(notified.count(), notifications);
    }

    // The menu's switch is kept in the settings file, GBK, beside the other lines, and read back at
    // the next start; switched off, a new draw stays quiet.
    void switchKept()
    {
        Rig rig;
        const QByteArray before
            = toGbk(QStringLiteral("; 用户的注释\r\n[Marovane]\r\n公式期数=2\r\n\r\n[其他]\r\nx=1\r\n"));
        QVERIFY(test::writeBytes(rig.settingsPath(), before));
        QVERIFY(rig.start());
        QVERIFY(rig.app->drawNotificationsOn());
        QAction *toggle = rig.tray()->notificationsAction();
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        QVERIFY(!rig.app->drawNotificationsOn());
        QCOMPARE(test::readBytes(rig.settingsPath()),
            toGbk(QStringLiteral(
                "; 用户的注释\r\n[Marovane]\r\n公式期数=2\r\n新开奖通知=0\r\n\r\n[其他]\r\nx=1\r\n")));

        QSignalSpy notified(rig.tray(), &TrayNotifier::notified);
        rig.window()->showMinimized();
        rig.nextDraw();
        QCOMPARE(notified.count(), 0);

        QVERIFY(rig.startClient());
        QVERIFY(!rig.app->drawNotificationsOn());
        QVERIFY(!rig.tray()->notificationsAction()->isChecked());
        rig.tray()->notificationsAction()->trigger();
        QVERIFY(test::readBytes(rig.settingsPath()).contains(toGbk(QStringLiteral("新开奖通知=1"))));
    }

    // The icon sits in the tray with its named menu; its "退出" ends the program as the close button does.
    void trayMenu()
    {
        MAROVANE_REQUIRE_HOST(QSystemTrayIcon::isSystemTrayAvailable(), "no tray host on this display");
        Rig rig;
        QVERIFY(rig.start());
        QSystemTrayIcon *icon = rig.tray()->trayIcon();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QStringList texts;
        for (const QAction *action : icon->contextMenu()->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QCOMPARE(texts,
            (QStringList {QStringLiteral("显示窗口"), QStringLiteral("新开奖通知"),
                QStringLiteral("开奖统计"), QStringLiteral("退出")}));
        // A screen reader names the menu as well as its entries.
        QCOMPARE(icon->contextMenu()->accessibleName(), QStringLiteral("Marovane 托盘菜单"));

        rig.window()->showMinimized();
        icon->contextMenu()->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window()->isMinimized(), 5000);

        // "开奖统计" opens the archive's statistics over the window.
        icon->contextMenu()->actions().at(2)->trigger();
        QVERIFY(rig.app->statisticsWindow());
        QTRY_VERIFY_WITH_TIMEOUT(rig.app->statisticsWindow()->isVisible(), 5000);
        rig.app->statisticsWindow()->close();

        QSignalSpy closed(rig.window(), &MainWindow::closed);
        icon->contextMenu()->actions().constLast()->trigger();
        QCOMPARE(closed.count(), 1);
    }

    // Where the desktop shows no notifications, the tray icon's own message stands in; without a
    // tray either, nothing is shown and nothing fails.
    void noNotificationService()
    {
        NoNotifications none;
        Rig rig;
        QVERIFY(rig.start(&none));
        QSignalSpy notified(rig.tray(), &TrayNotifier::notified);
        QSignalSpy inTray(rig.tray(), &TrayNotifier::trayMessageShown);
        rig.window()->showMinimized();
        rig.nextDraw();
        QCOMPARE(none.calls, 0);
        const bool trayMessages
            = QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
        QVERIFY2(
            trayMessages || !test::underCi(), "no tray host on this display (under CI tint2 provides one)");
        QCOMPARE(notified.count(), trayMessages ? 1 : 0);
        QCOMPARE(inTray.count(), notified.count());
    }

    // The notification service answers with an error: the tray icon's message shows the draw.
    void notificationRefused()
    {
        MAROVANE_REQUIRE_HOST(fakeBus.isConnected(), "no session bus of the test's own (dbus-run-session)");
        MAROVANE_REQUIRE_HOST(QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages(),
            "no tray host on this display");
        fake.refuse = true;
        Rig rig;
        QVERIFY(rig.start());
        QSignalSpy inTray(rig.tray(), &TrayNotifier::trayMessageShown);
        rig.window()->showMinimized();
        const StoredDraw draw = rig.nextDraw();
        QTRY_COMPARE_WITH_TIMEOUT(inTray.count(), 1, 10000);
        QCOMPARE(inTray.at(0).at(0).toString(), QStringLiteral("第%1期开奖").arg(draw.issue));
        QVERIFY(fake.shown.isEmpty());
    }
};

MAROVANE_GUI_TEST_MAIN(TstGuiTray)
#include "tst_gui_tray.moc"
