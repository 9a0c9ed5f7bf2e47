#include "StartupRunner.h"

#include "AppBootstrap.h"
#include "Application.h"
#include "draws/DrawFeed.h"

namespace marovane {

StartupRunner::StartupRunner(Application &app)
    : app(app)
{
}

bool StartupRunner::runBootstrap(QWidget *window, PlanTextSink *planBox)
{
    AppBootstrap stage(app);
    return stage.run(window, planBox);
}

bool StartupRunner::runDrawFeed()
{
    DrawFeed stage({app.watcher(), app.drawSource(), app.history(), app.view(), app.engine(), app.board(),
                       app.messages(), [this] { app.splashWindow().close(); }, &Application::pumpEvents},
        app.identity().planName, app.identity().planTitle, app.startup().advert1, app.formulaPeriodCount());
    return stage.run();
}

} // namespace marovane
