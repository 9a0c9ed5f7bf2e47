#pragma once

#include "app/Identity.h"

#include <QString>

#include <QCoroTask>

#include <functional>

namespace marovane {

class MessagePresenter;
class PlanBoard;
class PlanTextSink;
class ProgramLauncher;
class ServiceClient;
struct StartupConfig;

// What the first start-up stage works on; all of it outlives the stage.
struct BootstrapParts
{
    ServiceClient &client;
    StartupConfig &startup; // receives the service's start-up record
    PlanBoard &board;
    MessagePresenter &presenter;
    ProgramLauncher &launcher; // starts the updater
    const Identity &identity;
    QString firstUrl; // the "init" addresses, in the order they are tried
    QString secondUrl;
    int connectBudgetMs = 0; // how long both addresses may wait together; 0 takes connectBudgetMs
    QString executablePath; // the running program and its updater, for an update
    QString updaterPath;
    std::function<void()> closeSplash;
    std::function<bool()> ending; // the user closed the splash window
};

// The first start-up stage: connects to the service, takes the start-up configuration it
// delivers, offers an update when a newer version is announced, and attaches the plan board to
// the plan edit box. Its steps are coroutines that await each service call in turn.
class AppBootstrap
{
public:
    explicit AppBootstrap(BootstrapParts parts);

    QCoro::Task<bool> run(PlanTextSink *planBox);
    // "init" at the first address, then at the second; on failure the splash closes and the
    // service client's message is shown.
    QCoro::Task<bool> connect();
    // True to go on with start-up; false ends it (the update was declined or handed over).
    QCoro::Task<bool> checkUpdate(QString version, QString address);

    // Waiting on a service that does not answer ends after this, both addresses together: the
    // first may use half of it, the second what is left. Refusals and error answers take no time
    // and keep their attempts.
    static constexpr int connectBudgetMs = 20000;

private:
    BootstrapParts parts;
};

} // namespace marovane
