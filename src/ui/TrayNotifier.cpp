/*
 * Ties the tray icon, its menu and an optional desktop notifier to the main window. The show
 * action, icon clicks, tray message clicks and notifier clicks all call bringToFront. The
 * notifications toggle is kept in `enabled` and handed to `store`. A new draw goes through
 * newDraw, which picks the plan's outcome from its text, to newDrawOutcome. That only notifies
 * while enabled and while the window is out of sight, using the notifier when available and
 * otherwise the tray message. `notified` is emitted only when one of them took the message.
 */
#include "TrayNotifier.h"

#include "DesktopNotifier.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

namespace marovane {

namespace {

constexpr int messageShownMs = 15000;

} // namespace

TrayNotifier::TrayNotifier(QWidget *window, DesktopNotifier *notifier, bool notificationsOn,
    std::function<void(bool)> store, QObject *parent)
    : QObject(parent)
    , window(window)
    , notifier(notifier)
    , enabled(notificationsOn)
    , store(std::move(store))
{
    // The menu has no parent, so the destructor deletes it.
    trayMenu = new QMenu;
    trayMenu->setAccessibleName(QStringLiteral("Marovane 托盘菜单"));
    QAction *show = trayMenu->addAction(QStringLiteral("显示窗口"));
    toggle = trayMenu->addAction(QStringLiteral("新开奖通知"));
    toggle->setCheckable(true);
    // The toggle is checked before toggled() is connected, so the starting state does not reach
    // setNotificationsOn or `store`.
    toggle->setChecked(enabled);
    trayMenu->addSeparator();
    QAction *quit = trayMenu->addAction(QStringLiteral("退出"));
    connect(show, &QAction::triggered, this, [this] { bringToFront(this->window); });
    connect(toggle, &QAction::toggled, this, &TrayNotifier::setNotificationsOn);
    // Quitting closes the main window, which ends the program as the close button does.
    connect(quit, &QAction::triggered, this, [this] { this->window->close(); });

    if (notifier) {
        connect(notifier, &DesktopNotifier::clicked, this, [this] { bringToFront(this->window); });
        // When the desktop notifier fails after being handed a message, the tray message shows it
        // instead; `notified` has then already been emitted by newDrawOutcome.
        connect(notifier, &DesktopNotifier::notShown, this, &TrayNotifier::showTrayMessage);
    }
    // Made and shown even while the desktop has no tray: the icon goes in as soon as a tray host
    // starts, as when the client is started with the session before the panel is up.
    icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")), this);
    // The tool tip takes the window title once, at construction.
    icon->setToolTip(window->windowTitle());
    icon->setContextMenu(trayMenu);
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            bringToFront(this->window);
    });
    connect(icon, &QSystemTrayIcon::messageClicked, this, [this] { bringToFront(this->window); });
    icon->show();
}

TrayNotifier::~TrayNotifier()
{
    delete trayMenu;
}

void TrayNotifier::setNotificationsOn(bool on)
{
    // A direct call with a new value makes setChecked emit toggled(), which re-enters this method.
    // That inner call updates `enabled` and calls `store`, and the outer call then finds enabled
    // == on and returns, so `store` runs once per change.
    if (toggle->isChecked() != on)
        toggle->setChecked(on); // comes back here through toggled()
    if (enabled == on)
        return;
    enabled = on;
    if (store)
        store(on);
}

void TrayNotifier::newDraw(const QString &issue, const QString &numbers, const QString &planText)
{
    // Takes the same early exit as newDrawOutcome before scanning the plan text.
    if (!enabled || !window || !isOutOfSight(window))
        return;
    newDrawOutcome(issue, numbers, latestOutcome(planText, issue));
}

void TrayNotifier::newDrawOutcome(const QString &issue, const QString &numbers, const QString &outcome)
{
    if (!enabled || !window || !isOutOfSight(window))
        return;
    const QString heading = title(issue);
    const QString text = body(numbers, outcome);
    // With no available notifier and no tray able to show messages, nothing is shown and
    // `notified` is not emitted.
    if (notifier && notifier->isAvailable())
        notifier->notify(heading, text);
    else if (!showTrayMessage(heading, text))
        return;
    emit notified(heading, text);
}

bool TrayNotifier::showTrayMessage(const QString &heading, const QString &text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    icon->showMessage(heading, text, QSystemTrayIcon::Information, messageShownMs);
    emit trayMessageShown(heading, text);
    return true;
}

QString TrayNotifier::latestOutcome(const QString &planText, const QString &issue)
{
    // A forecast line ends with its outcome: "733451→733453期 前5独胆【01】 733452期→中". After a
    // draw the newest line is usually the next forecast, still waiting; the draw's own outcome is
    // the news, when the draw decided a forecast.
    static const QRegularExpression outcome(QStringLiteral("\\s((\\S+)期→[中无]|等开)\\s*$"));
    const QStringList lines = planText.split(u'\n');
    QString newest;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QRegularExpressionMatch match = outcome.match(*line);
        if (!match.hasMatch())
            continue;
        if (newest.isEmpty())
            newest = match.captured(1);
        if (!issue.isEmpty() && match.captured(2) == issue)
            return match.captured(1);
    }
    // Empty when no line ends with an outcome.
    return newest;
}

QString TrayNotifier::outcomes(const QList<QPair<QString, QString>> &plans, const QString &issue)
{
    QStringList lines;
    for (const auto &[name, planText] : plans) {
        // The check runs before each plan, so 7 plans give 5 named lines and then "另有2个计划".
        // Exactly 5 plans end the loop with no count line.
        if (lines.size() == mostNamed) {
            lines.append(QStringLiteral("另有%1个计划").arg(plans.size() - mostNamed));
            break;
        }
        const QString outcome = latestOutcome(planText, issue);
        // A plan whose text has no outcome shows its name alone.
        lines.append(outcome.isEmpty() ? name : name + u' ' + outcome);
    }
    return lines.join(u'\n');
}

QString TrayNotifier::title(const QString &issue)
{
    return QStringLiteral("第") + issue + QStringLiteral("期开奖");
}

QString TrayNotifier::body(const QString &numbers, const QString &outcome)
{
    // Commas become spaces and empty pieces are dropped: "01,05,,09" gives "01 05 09".
    QString text = QStringList(numbers.split(u',', Qt::SkipEmptyParts)).join(u' ');
    if (!outcome.isEmpty())
        text += QStringLiteral("\n计划：") + outcome;
    return text;
}

bool TrayNotifier::isOutOfSight(const QWidget *window)
{
    if (!window->isVisible() || window->isMinimized())
        return true;
    const QWindow *handle = window->windowHandle();
    // Exposure is checked only once a native window exists; without one, focus alone decides.
    if (handle && !handle->isExposed())
        return true;
    return !window->isActiveWindow();
}

void TrayNotifier::bringToFront(QWidget *window)
{
    if (!window)
        return;
    // Clears only the minimised flag, so a maximised window comes back maximised before it is
    // shown, raised and activated.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace marovane
