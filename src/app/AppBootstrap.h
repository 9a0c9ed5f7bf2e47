#pragma once

#include <QString>

class QWidget;

namespace marovane {

class Application;
class PlanTextSink;

// The first start-up stage: connects to the service, takes the start-up configuration it
// delivers, offers an update when a newer version is announced, and attaches the plan board to
// the plan edit box.
class AppBootstrap
{
public:
    explicit AppBootstrap(Application &app);

    bool run(QWidget *window, PlanTextSink *planBox);
    // "init" at the first address, then at the local fallback; on failure the splash closes and
    // the service client's message is shown.
    bool connect();
    // True to go on with start-up; false ends it (the update was declined or handed over).
    bool checkUpdate(const QString &version, const QString &address);

    // Waiting on a service that does not answer ends after this, both addresses together: the
    // first may use half of it, the second what is left. Refusals and error answers take no time
    // and keep their attempts.
    static constexpr int connectBudgetMs = 20000;

private:
    Application &app;
};

} // namespace marovane
