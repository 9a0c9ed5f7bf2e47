#include "AppBootstrap.h"

#include "AppLog.h"
#include "UpdateOffer.h"
#include "common/MessagePresenter.h"
#include "plan/PlanBoard.h"
#include "service/ServiceClient.h"
#include "service/StartupConfig.h"

#include <QCoroTask>
#include <QDeadlineTimer>

namespace marovane {

AppBootstrap::AppBootstrap(BootstrapParts parts)
    : parts(std::move(parts))
{
}

bool AppBootstrap::run(PlanTextSink *planBox)
{
    if (!connect())
        return false;
    if (!checkUpdate(parts.startup.version, parts.startup.proupurl))
        return false;
    parts.board.setup(planBox, parts.identity.planTitle);
    return true;
}

bool AppBootstrap::connect()
{
    ServiceClient &client = parts.client;
    const qint32 appId = parts.identity.applicationId;

    const int budget = parts.connectBudgetMs > 0 ? parts.connectBudgetMs : connectBudgetMs;
    const QDeadlineTimer end(budget);

    qCInfo(lcStartup) << "connecting to" << parts.firstUrl;
    bool connected = QCoro::waitFor(client.initialize(parts.firstUrl, appId, QDeadlineTimer(budget / 2)));
    if (!connected && !parts.ending()) {
        qCInfo(lcStartup) << "no answer; connecting to" << parts.secondUrl;
        connected = QCoro::waitFor(client.initialize(parts.secondUrl, appId, end));
    }
    if (!connected) {
        parts.closeSplash();
        if (!parts.ending())
            parts.presenter.showMessage(client.lastError());
        return false;
    }
    parts.startup = client.startupConfig();
    qCInfo(lcStartup) << "connected; data at" << client.startupConfig().drawurl;
    return true;
}

bool AppBootstrap::checkUpdate(const QString &version, const QString &address)
{
    UpdateOffer offer(
        parts.identity, parts.executablePath, parts.updaterPath, parts.presenter, parts.launcher, parts.pump);
    return offer.checkUpdate(version, address, parts.closeSplash);
}

} // namespace marovane
