#pragma once

#include "app/AppEnvironment.h"
#include "app/Identity.h"
#include "app/SettingsFile.h"
#include "service/NetworkTransport.h"
#include "session/Session.h"
#include "ui/DialogPresenter.h"
#include "ui/MainView.h"
#include "ui/SplashWindow.h"
#include "ui/UrlOpener.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace marovane {

class ArchiveRecorder;
class ArchiveStatistics;
class DesktopNotifier;
class DetachedLauncher;
class MainWindow;
class TrayNotifier;

// The client program. It owns every long-lived object, declared below in the order the program
// builds them (the session holds those without windows), loads the main window, whose start-up
// sequence connects to the service and loads the draws while the window is still hidden, and runs
// the message loop. Start-up is a coroutine that the message loop carries on: nothing waits inside
// a window's handler.
class Application
{
public:
    explicit Application(AppEnvironment environment = {});
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Start-up, then the message loop until the main window is closed. Always 0, also when
    // start-up fails or is cancelled.
    int run();
    // Loads the main window and runs its start-up sequence: true with the window shown; false
    // after a failed step (which has shown its message) or a closed splash window, the window
    // then gone. The event loop must turn for it to finish.
    QCoro::Task<bool> start();

    // The handlers of the main window.
    void switchFormulaPeriod();
    void clearAndRefetch();
    // Opens the plan chooser over the main window; what it accepts is followed from then on.
    void choosePlans();
    // Follows these plans from now on (kept in the settings file): the plans are registered anew in
    // this order and rebuilt from the draw history.
    void followPlans(const QList<FollowedPlan> &plans);
    // Shows followed plan `index` (from 0) with its own period count.
    void showPlan(int index);
    // Opens the archive's statistics window (or brings it to the front).
    void openStatistics();
    QWidget *statisticsWindow() const { return statistics; }

    // A later start of the program asked for the window: it comes to the front.
    void bringToFront();
    // Whether a new draw raises a notification (the tray menu's choice, kept in the settings file).
    bool drawNotificationsOn() const { return notificationsOn; }
    void setDrawNotificationsOn(bool on);
    // The tray icon and the notifications; null until the main window is shown.
    TrayNotifier *trayNotifier() const { return tray.get(); }
    // The draw archive beside the settings file; null until start-up begins.
    ArchiveRecorder *archiveRecorder() const { return archive.get(); }

    // Called when the user closes the splash window while start-up runs.
    void requestEnd();
    bool isEnding() const { return ending; }

    MainWindow *mainWindow() const { return window.get(); }
    Session &session() { return clientSession; }
    SplashWindow &splashWindow() { return splash; }
    const QString &updaterPath() const { return updaterFile; }
    qint32 formulaPeriodCount() const { return periodCount; }
    bool windowReady() const { return ready; }

private:
    void readSettings();
    // Several plans (or another than the default one) are followed: tabs and streaks are shown.
    bool followsSeveral() { return !PlanChoice::isDefault(clientSession.board().followed()); }
    void showPeriodCount(qint32 periods);
    void updatePlanArea();
    void writeFollowedPlans(const QList<FollowedPlan> &plans);
    void startTray();
    // Notifies the user of a new draw (once the tray is up).
    void announceDraw(const DrawRecord &draw);
    bool fail();
    QCoro::Task<bool> runBootstrap(MainWindow *main);
    QCoro::Task<bool> runDrawFeed();
    // start(), then what follows from its end in run(): the window's close ends the message loop,
    // a failure ends it at once.
    QCoro::Task<> watchStart();
    // Ends the service calls under way and keeps later ones from being sent.
    void endCalls();

    const Identity ids;
    AppEnvironment env;

    // Stand-ins for what the environment leaves empty.
    DialogPresenter dialogPresenter;
    DesktopUrlOpener desktopOpener;
    std::unique_ptr<DetachedLauncher> detachedLauncher;
    MessagePresenter *presenter;
    UrlOpener *opener;
    ProgramLauncher *launcher;
    NetworkTransport networkTransport;
    HttpTransport *transport;

    // The long-lived objects, in the order they are built; the session writes into the view.
    MainView mainView;
    Session clientSession;
    SplashWindow splash;

    QString updaterFile;
    QString settingsFile;
    qint32 periodCount = 0;
    // The plans read from the settings file; empty for the default plan alone.
    QList<FollowedPlan> storedPlans;
    bool ready = false;
    bool ending = false;
    bool startOver = false; // start() has ended, in run()
    bool looping = false; // run() is in the message loop
    bool notificationsOn = true;
    std::unique_ptr<ArchiveRecorder> archive;
    // The statistics window reads through its own source, made with it and gone with it.
    std::unique_ptr<ArchiveStatistics> statisticsSource;
    // A widget, not the dialog: it is read while the window is being destroyed, when it is a dialog
    // no more.
    QPointer<QWidget> statistics;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<DesktopNotifier> desktopNotifier;
    std::unique_ptr<TrayNotifier> tray;
};

} // namespace marovane
