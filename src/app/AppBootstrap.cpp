#include "AppBootstrap.h"

#include "AppLog.h"
#include "Application.h"
#include "UpdateOffer.h"

namespace marovane {

AppBootstrap::AppBootstrap(Application &app)
    : app(app)
{
}

bool AppBootstrap::run(QWidget *window, PlanTextSink *planBox)
{
    Q_UNUSED(window) // the plan board writes into the box itself
    if (!connect())
        return false;
    const StartupConfig &startup = app.session().startup();
    if (!checkUpdate(startup.version, startup.proupurl))
        return false;
    PlanBoard &board = app.session().board();
    board.setup(planBox, app.identity().planTitle);
    board.setEventPump(&Application::pumpEvents);
    return true;
}

bool AppBootstrap::connect()
{
    ServiceClient &client = app.session().service();
    const AppEnvironment &env = app.environment();
    const QString first
        = env.bootstrapUrl.isEmpty() ? client.protocolConfig().bootstrapUrl() : env.bootstrapUrl;
    const QString second = env.fallbackUrl.isEmpty() ? ProtocolConfig::fallbackUrl() : env.fallbackUrl;
    const qint32 appId = app.identity().applicationId;

    const int budget = env.connectBudgetMs > 0 ? env.connectBudgetMs : connectBudgetMs;
    const QDeadlineTimer end(budget);

    qCInfo(lcStartup) << "connecting to" << first;
    bool connected = client.initialize(first, appId, QDeadlineTimer(budget / 2));
    if (!connected && !app.isEnding()) {
        qCInfo(lcStartup) << "no answer; connecting to" << second;
        connected = client.initialize(second, appId, end);
    }
    if (!connected) {
        app.splashWindow().close();
        if (!app.isEnding())
            app.messages().showMessage(client.lastError());
        return false;
    }
    app.session().startup() = client.startupConfig();
    qCInfo(lcStartup) << "connected; data at" << client.startupConfig().drawurl;
    return true;
}

bool AppBootstrap::checkUpdate(const QString &version, const QString &address)
{
    UpdateOffer offer(app.identity(), app.environment().executablePath, app.updaterPath(), app.messages(),
        app.programLauncher());
    return offer.checkUpdate(version, address, [this] { app.splashWindow().close(); });
}

} // namespace marovane
