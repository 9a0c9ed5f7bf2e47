#pragma once

class QWidget;

namespace marovane {

class Application;
class PlanTextSink;

// Runs the two start-up stages, each on an object made for that one call.
class StartupRunner
{
public:
    explicit StartupRunner(Application &app);

    // AppBootstrap: connect, offer an update, attach the plan board to the plan box.
    bool runBootstrap(QWidget *window, PlanTextSink *planBox);
    // DrawFeed: set up the plan engine and load the draws.
    bool runDrawFeed();

private:
    Application &app;
};

} // namespace marovane
