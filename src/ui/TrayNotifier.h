#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace marovane {

class DesktopNotifier;

// The tray icon with its menu (show the window, new-draw notifications on/off, quit) and the
// notification of a new draw while the main window is out of sight. The icon shows wherever and
// whenever the desktop has a tray; notifications go to the given notifier, or to the icon's message
// when the notifier cannot show any and there is a tray.
class TrayNotifier final : public QObject
{
    Q_OBJECT

public:
    // `window` is the main window (not owned); `store` keeps the on/off choice.
    TrayNotifier(QWidget *window, DesktopNotifier *notifier, bool notificationsOn,
        std::function<void(bool)> store, QObject *parent = nullptr);
    ~TrayNotifier() override;

    // A new draw has been shown and handed on; `planText` is the text of the plan box.
    void newDraw(const QString &issue, const QString &numbers, const QString &planText);
    // The same with the outcome already composed (outcomes(), when several plans are followed).
    void newDrawOutcome(const QString &issue, const QString &numbers, const QString &outcome);

    bool notificationsOn() const { return enabled; }
    void setNotificationsOn(bool on);
    // Always there; it sits in the tray while the desktop has one.
    QSystemTrayIcon *trayIcon() const { return icon; }
    QMenu *menu() const { return trayMenu; }
    QAction *notificationsAction() const { return toggle; }

    // The plan's latest outcome as its text shows it: the outcome of the forecast that `issue`
    // decided ("1000101期→中", "1000101期→无"), otherwise that of the newest forecast line ("等开");
    // empty when the text has no forecast line.
    static QString latestOutcome(const QString &planText, const QString &issue);
    // Every followed plan's latest outcome, one line each: "冠军5胆 1000101期→中"; `plans` holds each
    // plan's name and text. Past mostNamed plans the rest are counted, not named.
    static QString outcomes(const QList<QPair<QString, QString>> &plans, const QString &issue);
    static constexpr int mostNamed = 5;
    // The notification's two texts.
    static QString title(const QString &issue);
    static QString body(const QString &numbers, const QString &outcome);
    // Minimised, hidden, or not the window the user works in. A covered window cannot be told
    // from one lying beside the active window on every desktop, so the focus decides.
    static bool isOutOfSight(const QWidget *window);
    // Shows the window again, restored from minimised, on top and active.
    static void bringToFront(QWidget *window);

signals:
    // A notification was handed to the desktop or shown by the tray icon.
    void notified(const QString &title, const QString &body);
    // The tray icon showed it: the desktop has no notification service or refused it.
    void trayMessageShown(const QString &title, const QString &body);

private:
    bool showTrayMessage(const QString &heading, const QString &text);

    QWidget *window;
    DesktopNotifier *notifier;
    bool enabled;
    std::function<void(bool)> store;
    QMenu *trayMenu = nullptr;
    QAction *toggle = nullptr;
    QSystemTrayIcon *icon = nullptr;
};

} // namespace marovane
