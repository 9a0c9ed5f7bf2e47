#include "Application.h"

#include "AppBootstrap.h"
#include "AppLog.h"
#include "ArchiveRecorder.h"
#include "ArchiveStatistics.h"
#include "StartupMarks.h"
#include "UpdaterFile.h"
#include "common/ProgramLauncher.h"
#include "common/TextUtil.h"
#include "plan/PlanSetup.h"
#include "session/DrawFeed.h"
#include "ui/MainWindow.h"
#include "ui/PlanChooser.h"
#include "ui/PlanEditBox.h"
#include "ui/ServicePage.h"
#include "ui/SplashPanel.h"
#include "ui/StatisticsWindow.h"
#include "ui/StreakStrip.h"
#include "ui/TitleLabel.h"
#include "ui/TrayNotifier.h"
#ifdef MAROVANE_DBUS_NOTIFICATIONS
#include "ui/DBusNotifier.h"
#endif

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineView>

namespace marovane {

namespace {

const QString settingsFileName = QStringLiteral("配置.ini");
const QString periodKey = QStringLiteral("公式期数");
const QString notificationsKey = QStringLiteral("新开奖通知");
const QString followedKey = QStringLiteral("跟随计划");
const QString protocolSection = QStringLiteral("Protocol");

AppEnvironment withDefaults(AppEnvironment env)
{
    if (env.workingFolder.isEmpty())
        env.workingFolder = QDir::currentPath();
    if (env.executableFolder.isEmpty())
        env.executableFolder = QCoreApplication::applicationDirPath();
    if (env.executablePath.isEmpty())
        env.executablePath = QCoreApplication::applicationFilePath();
    if (!env.clock)
        env.clock = &SystemClock::instance();
    if (!env.endProcess)
        env.endProcess = [] { QCoreApplication::exit(0); };
    return env;
}

// The shipped protocol configuration with the user's overrides from the settings file: the
// entries of its section [Protocol] with the same keys as the shipped file.
ProtocolConfig loadProtocolConfig(const AppEnvironment &env)
{
    const SettingsFile settings(QDir(env.workingFolder).filePath(settingsFileName), protocolSection);
    QMap<QString, QString> overrides;
    for (const char *entry : {ProtocolConfig::protocolKeyEntry, ProtocolConfig::replyKeyFactorEntry,
             ProtocolConfig::bootstrapHostEntry}) {
        const QString name = QString::fromLatin1(entry);
        const QString value = settings.read(name.section(u'/', 1), QString());
        if (!value.isEmpty())
            overrides.insert(name, value);
    }
    return ProtocolConfig::load(env.executableFolder, overrides);
}

} // namespace

Application::Application(AppEnvironment environment)
    : env(withDefaults(std::move(environment)))
    , dialogPresenter(ids.productName)
    , detachedLauncher(env.launcher ? nullptr : std::make_unique<DetachedLauncher>())
    , presenter(env.presenter ? env.presenter : &dialogPresenter)
    , opener(env.urlOpener ? env.urlOpener : &desktopOpener)
    , launcher(env.launcher ? env.launcher : detachedLauncher.get())
    , transport(env.transport ? env.transport : &networkTransport)
    , clientSession(*transport, loadProtocolConfig(env), *env.clock, mainView)
    , splash(ids.productName, [this] { requestEnd(); })
{
    // An updater left by an earlier update has done its work.
    updaterFile = updaterPathIn(env.executableFolder);
    removeLeftoverUpdater(updaterFile);
}

Application::~Application()
{
    endCalls();
    clientSession.ticker().setNewDrawHandler(nullptr);
    clientSession.board().setRefreshListener(nullptr);
    tray.reset();
    mainView.attach(nullptr);
}

int Application::run()
{
    watchStart();
    // Start-up goes on as the message loop turns; it may have ended before waiting for anything.
    if (!startOver || window) {
        looping = true;
        QCoreApplication::exec();
        looping = false;
    }
    endCalls();
    return 0;
}

QCoro::Task<> Application::watchStart()
{
    const bool started = co_await start();
    startOver = true;
    if (started)
        QObject::connect(window.get(), &MainWindow::closed, qApp, &QCoreApplication::quit);
    else if (looping)
        QCoreApplication::exit(0);
}

void Application::endCalls()
{
    // Whatever ended the run (the main window closed, start-up failed or was cancelled), a call
    // under way ends now, without an answer, while everything its coroutine reaches is still here;
    // so does the start-up waiting for it.
    ending = true;
    transport->close();
    dialogPresenter.closeAll();
}

QCoro::Task<bool> Application::start()
{
    // The archive opens on its own thread while the service is reached.
    archive = std::make_unique<ArchiveRecorder>(clientSession, env.workingFolder);
    window = std::make_unique<MainWindow>(*opener);
    StartupMarks::note("main window built");
    mainView.attach(window.get());
    MainWindow *main = window.get();
    // While the countdown runs the timer sleeps until the countdown's next second, and keeps its
    // period once the draw is due: an idle window wakes once a second, not ten times. It fires on
    // time, so that the tick after a sleep sees the new second.
    QTimer *countdown = main->countdownTimer();
    countdown->setTimerType(Qt::PreciseTimer);
    QObject::connect(countdown, &QTimer::timeout, main, [this, countdown] {
        clientSession.ticker().tick();
        if (countdown->isActive())
            countdown->setInterval(clientSession.ticker().nextTickDelay(MainView::timerPeriodMs));
    });
    QObject::connect(main, &MainWindow::periodSwitchClicked, main, [this] { switchFormulaPeriod(); });
    QObject::connect(main, &MainWindow::clearClicked, main, [this] { clearAndRefetch(); });
    QObject::connect(main, &MainWindow::choosePlansClicked, main, [this] { choosePlans(); });
    QObject::connect(main, &MainWindow::statisticsClicked, main, [this] { openStatistics(); });
    QObject::connect(main, &MainWindow::planTabChosen, main, [this](int index) { showPlan(index); });
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), main), &QShortcut::activated, main,
        [this] { openStatistics(); });
    clientSession.board().setRefreshListener([this] {
        updatePlanArea();
        archive->plansShown();
    });
    clientSession.ticker().setNewDrawHandler([this](const DrawRecord &draw) {
        archive->newDraw(draw);
        announceDraw(draw);
    });

    // The start-up sequence; the main window stays hidden until it has finished.
    readSettings();
    splash.show(QStringLiteral("正在连接服务器……"));
    StartupMarks::note("splash shown");
    main->setWindowTitle(ids.productName);
    main->titleLabel()->setText(ids.productName);
    main->setCanvasColour(Qt::white);
    main->historyList()->clear();
    if (ending)
        co_return fail();
    const bool connected = co_await runBootstrap(main);
    if (!connected || ending)
        co_return fail();
    StartupMarks::note("connected");
    // The HTML view, and Qt WebEngine with it, is built now that the page's address is known, and
    // the page loads in the still hidden window while the draws are fetched; the draw feed then
    // finds it on its way.
    mainView.showPage(clientSession.startup().advert1);
    QObject::connect(main->webView(), &QWebEngineView::loadFinished, main,
        [](bool ok) { StartupMarks::note(ok ? "page loaded" : "page failed"); });
    StartupMarks::note("page opened");
    const bool loaded = co_await runDrawFeed();
    if (!loaded || ending)
        co_return fail();
    StartupMarks::note("draws loaded");
    archive->historyLoaded();
    mainView.pauseTimers(false);
    ready = true;
    main->servicePage()->setWindowReady(true);
    splash.close();
    StartupMarks::watchFirstExpose(main);
    main->show();
    main->raise();
    main->activateWindow();
    startTray();
    qCInfo(lcStartup) << "start-up complete: the main window is shown";
    co_return true;
}

bool Application::fail()
{
    qCInfo(lcStartup) << (ending ? "start-up cancelled" : "start-up failed");
    splash.close();
    mainView.attach(nullptr);
    window.reset();
    return false;
}

void Application::readSettings()
{
    settingsFile = QDir(env.workingFolder).filePath(settingsFileName);
    const SettingsFile settings(settingsFile, ids.productName);
    settings.hide();
    qint32 stored = wholeNumber(settings.read(periodKey, QStringLiteral("3")));
    // A count the program does not offer (hand-edited or damaged file) counts as the default;
    // the file is left as it is until the user switches.
    if (stored < 1 || stored > 3)
        stored = 3;
    // Several plans each keep their own count there; the default plan alone keeps 公式期数.
    storedPlans = PlanChoice::parseSettings(settings.read(followedKey, QString()), stored);
    if (PlanChoice::isDefault(storedPlans))
        storedPlans.clear();
    else if (!storedPlans.isEmpty())
        stored = storedPlans.first().periods;
    showPeriodCount(stored);
    // Anything but an explicit 0 leaves the notifications on.
    notificationsOn = settings.read(notificationsKey, QStringLiteral("1")).trimmed() != QStringLiteral("0");
}

void Application::showPeriodCount(qint32 periods)
{
    QComboBox *combo = window->periodCombo();
    combo->setCurrentIndex(periods - 1);
    periodCount = combo->currentIndex() + 1;
}

void Application::updatePlanArea()
{
    if (!window || !followsSeveral())
        return;
    const PlanBoard &board = clientSession.board();
    window->streakStrip()->setStreaks(board.streaks(board.shownIndex()));
}

void Application::writeFollowedPlans(const QList<FollowedPlan> &plans)
{
    if (!SettingsFile(settingsFile, ids.productName).write(followedKey, PlanChoice::settingsText(plans)))
        qCInfo(lcStartup) << "the settings file could not be written:" << settingsFile;
}

void Application::choosePlans()
{
    if (!window || !ready)
        return;
    auto *chooser = new PlanChooser(clientSession.board().followed(), periodCount, window.get());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Followed once the dialog has finished closing: the replay lets events run, and the dialog
    // deletes itself among them.
    QObject::connect(chooser, &QDialog::accepted, window.get(), [this, chooser] {
        QTimer::singleShot(0, window.get(), [this, plans = chooser->plans()] { followPlans(plans); });
    });
    chooser->open();
}

void Application::followPlans(const QList<FollowedPlan> &plans)
{
    PlanBoard &board = clientSession.board();
    if (plans.isEmpty() || plans == board.followed())
        return;
    writeFollowedPlans(plans);
    // The default plan alone goes back to 公式期数, as every file without a choice has it.
    if (PlanChoice::isDefault(plans) && plans.first().periods != periodCount
        && !SettingsFile(settingsFile, ids.productName)
                .write(periodKey, QString::number(plans.first().periods)))
        qCInfo(lcStartup) << "the settings file could not be written:" << settingsFile;
    PlanEngine &engine = clientSession.engine();
    engine.clearPlans();
    QList<PlanSetup> setups;
    for (const FollowedPlan &plan : plans)
        setups.append({plan.name, plan.name, plan.periods});
    setUpPlans(engine, setups);
    board.follow(plans);
    showPeriodCount(plans.first().periods);
    QStringList names;
    if (followsSeveral()) {
        for (const FollowedPlan &plan : plans)
            names.append(plan.name);
    }
    if (window)
        window->setPlanNames(names, 0);
    board.replay(periodCount);
}

void Application::showPlan(int index)
{
    PlanBoard &board = clientSession.board();
    if (index < 0 || index >= board.followed().size() || index == board.shownIndex())
        return;
    showPeriodCount(board.followed().at(index).periods);
    board.showPlan(index);
}

void Application::startTray()
{
    DesktopNotifier *notifier = env.notifier;
#ifdef MAROVANE_DBUS_NOTIFICATIONS
    if (!notifier) {
        desktopNotifier = std::make_unique<DBusNotifier>(ids.productName);
        notifier = desktopNotifier.get();
    }
#endif
    tray = std::make_unique<TrayNotifier>(
        window.get(), notifier, notificationsOn, [this](bool on) { setDrawNotificationsOn(on); });
    // The statistics go beside the window's own entries, before the separator above "退出".
    QMenu *menu = tray->menu();
    auto *statisticsEntry = new QAction(QStringLiteral("开奖统计"), menu);
    menu->insertAction(menu->actions().value(2), statisticsEntry);
    QObject::connect(statisticsEntry, &QAction::triggered, window.get(), [this] { openStatistics(); });
}

void Application::announceDraw(const DrawRecord &draw)
{
    if (!tray || !window)
        return;
    if (!followsSeveral()) {
        tray->newDraw(draw.issue, draw.numbers, window->planBox()->toPlainText());
        return;
    }
    QList<QPair<QString, QString>> plans;
    for (const FollowedPlan &plan : clientSession.board().followed())
        plans.append({plan.name, clientSession.engine().planText(plan.name)});
    tray->newDrawOutcome(draw.issue, draw.numbers, TrayNotifier::outcomes(plans, draw.issue));
}

void Application::openStatistics()
{
    if (!window || !ready)
        return;
    if (statistics) {
        TrayNotifier::bringToFront(statistics);
        return;
    }
    statisticsSource
        = std::make_unique<ArchiveStatistics>(QDir(env.workingFolder).filePath(DrawArchive::fileName()));
    // Beside the live record, the rate the plan board shows for the same plan and period count.
    statisticsSource->setReplayedRates([this](const QString &plan, qint32 periods) -> std::optional<double> {
        for (const FollowedPlan &followed : clientSession.board().followed()) {
            if (followed.name != plan || followed.periods != periods)
                continue;
            const PlanStatistics figures = clientSession.engine().statistics(plan);
            if (figures.total == 0)
                return std::nullopt;
            return PlanBoard::hitRate(figures.total, figures.hits);
        }
        return std::nullopt;
    });
    auto *shown = new StatisticsWindow(*statisticsSource, window.get());
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // The source goes once the window is gone, never before.
    QObject::connect(shown, &QObject::destroyed, window.get(), [this, gone = static_cast<QObject *>(shown)] {
        if (!statistics || static_cast<QObject *>(statistics.data()) == gone)
            statisticsSource.reset();
    });
    statistics = shown;
    shown->show();
}

void Application::bringToFront()
{
    // During start-up the splash window is the program's face; the main window follows it.
    if (ready && window)
        TrayNotifier::bringToFront(window.get());
    else if (splash.isOpen())
        TrayNotifier::bringToFront(splash.window());
}

void Application::setDrawNotificationsOn(bool on)
{
    if (on == notificationsOn)
        return;
    notificationsOn = on;
    if (tray)
        tray->setNotificationsOn(on);
    if (!SettingsFile(settingsFile, ids.productName)
             .write(notificationsKey, on ? QStringLiteral("1") : QStringLiteral("0")))
        qCInfo(lcStartup) << "the settings file could not be written:" << settingsFile;
}

void Application::switchFormulaPeriod()
{
    const qint32 chosen = mainView.formulaPeriodChoice();
    if (chosen == periodCount)
        return;
    periodCount = chosen;
    PlanBoard &board = clientSession.board();
    if (followsSeveral()) {
        // The shown plan takes the count; the others keep theirs.
        QList<FollowedPlan> plans = board.followed();
        plans[board.shownIndex()].periods = chosen;
        writeFollowedPlans(plans);
    } else if (!SettingsFile(settingsFile, ids.productName).write(periodKey, QString::number(chosen))) {
        qCInfo(lcStartup) << "the settings file could not be written:" << settingsFile;
    }
    board.replay(chosen);
}

void Application::clearAndRefetch()
{
    clientSession.board().refetch(periodCount);
    // Not awaited: nothing follows the message.
    presenter->showMessage(QStringLiteral("清理成功！计划已经重新获取。"));
}

void Application::requestEnd()
{
    if (ending)
        return;
    ending = true;
    qCInfo(lcStartup) << "the splash window was closed: ending";
    env.endProcess();
}

QCoro::Task<bool> Application::runBootstrap(MainWindow *main)
{
    ServiceClient &client = clientSession.service();
    AppBootstrap stage({client, clientSession.startup(), clientSession.board(), *presenter, *launcher, ids,
        env.bootstrapUrl.isEmpty() ? client.protocolConfig().bootstrapUrl() : env.bootstrapUrl,
        env.fallbackUrl.isEmpty() ? ProtocolConfig::fallbackUrl() : env.fallbackUrl, env.connectBudgetMs,
        env.executablePath, updaterFile, [this] { splash.close(); }, [this] { return ending; }});
    const bool done = co_await stage.run(main->planBox());
    co_return done;
}

QCoro::Task<bool> Application::runDrawFeed()
{
    Session &session = clientSession;
    DrawFeed stage({session.watcher(), session.drawSource(), session.history(), mainView, session.engine(),
                       session.board(), *presenter, [this] { splash.close(); }},
        ids.planName, ids.planTitle, session.startup().advert1, periodCount);
    if (!storedPlans.isEmpty()) {
        stage.setFollowedPlans(storedPlans);
        session.board().follow(storedPlans);
        QStringList names;
        for (const FollowedPlan &plan : std::as_const(storedPlans))
            names.append(plan.name);
        window->setPlanNames(names, 0);
    }
    const bool done = co_await stage.run();
    co_return done;
}

} // namespace marovane
