/*
 * Runs the first start-up stage as coroutines in a fixed order: connect, then checkUpdate, then
 * the plan board's setup. Each step stops the stage by returning false. connect fills the shared
 * StartupConfig, whose version and update address checkUpdate then reads.
 */
#include "AppBootstrap.h"

#include "AppLog.h"
#include "UpdateOffer.h"
#include "common/MessagePresenter.h"
#include "plan/PlanBoard.h"
#include "service/ServiceClient.h"
#include "service/StartupConfig.h"

#include <QDeadlineTimer>

namespace marovane {

AppBootstrap::AppBootstrap(BootstrapParts parts)
    : parts(std::move(parts))
{
}

QCoro::Task<bool> AppBootstrap::run(PlanTextSink *planBox)
{
    const bool connected = co_await connect();
    if (!connected)
        co_return false;
    const bool goOn = co_await checkUpdate(parts.startup.version, parts.startup.proupurl);
    if (!goOn)
        co_return false;
    parts.board.setup(planBox, parts.identity.planTitle);
    co_return true;
}

QCoro::Task<bool> AppBootstrap::connect()
{
    ServiceClient &client = parts.client;
    const qint32 appId = parts.identity.applicationId;

    // A budget of 0 or less falls back to the 20000 ms default.
    const int budget = parts.connectBudgetMs > 0 ? parts.connectBudgetMs : connectBudgetMs;
    const QDeadlineTimer end(budget);

    qCInfo(lcStartup) << "connecting to" << parts.firstUrl;
    // The first address gets half the budget, for example 10000 of 20000 ms. The second waits
    // until the deadline of the whole budget, which started before the first attempt, so it gets
    // whatever time the first left over.
    bool connected = co_await client.initialize(parts.firstUrl, appId, QDeadlineTimer(budget / 2));
    // If the user has already closed the splash window, the second address is not tried.
    if (!connected && !parts.ending()) {
        qCInfo(lcStartup) << "no answer; connecting to" << parts.secondUrl;
        connected = co_await client.initialize(parts.secondUrl, appId, end);
    }
    if (!connected) {
        parts.closeSplash();
        // The error message is shown only when the failure was not caused by the user ending
        // start-up.
        if (!parts.ending())
            co_await parts.presenter.showMessage(client.lastError());
        co_return false;
    }
    // This must happen before run reads parts.startup for the update check.
    parts.startup = client.startupConfig();
    qCInfo(lcStartup) << "connected; data at" << client.startupConfig().drawurl;
    co_return true;
}

QCoro::Task<bool> AppBootstrap::checkUpdate(QString version, QString address)
{
    UpdateOffer offer(
        parts.identity, parts.executablePath, parts.updaterPath, parts.presenter, parts.launcher);
    const bool goOn = co_await offer.checkUpdate(version, address, parts.closeSplash);
    co_return goOn;
}

} // namespace marovane
