/*
 * Gathers the session and window parts each start-up stage needs from the Application and hands
 * back that stage's result.
 */
#include "StartupRunner.h"

#include "AppBootstrap.h"
#include "Application.h"
#include "session/DrawFeed.h"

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
    Session &session = app.session();
    // The stage closes the splash through a callback, so it decides when, and pumps events through
    // Application::pumpEvents.
    DrawFeed stage({session.watcher(), session.drawSource(), session.history(), app.view(), session.engine(),
                       session.board(), app.messages(), [this] { app.splashWindow().close(); },
                       &Application::pumpEvents},
        app.identity().planName, app.identity().planTitle, session.startup().advert1,
        app.formulaPeriodCount());
    return stage.run();
}

} // namespace marovane
