#pragma once

#include <QString>

#include <functional>

namespace marovane {

class Clock;
class DesktopNotifier;
class HttpTransport;
class MessagePresenter;
class ProgramLauncher;
class UrlOpener;

// What the client takes from its surroundings. Empty fields take the real thing; tests fill in
// their own so that nothing blocks, launches or leaves the loopback.
struct AppEnvironment
{
    QString workingFolder; // holds the settings file; the current directory
    QString executableFolder; // holds the updater and the protocol configuration
    QString executablePath; // the running program, for the update
    const Clock *clock = nullptr;
    HttpTransport *transport = nullptr; // how the service is reached
    MessagePresenter *presenter = nullptr; // message boxes
    UrlOpener *urlOpener = nullptr; // links leaving the HTML view
    ProgramLauncher *launcher = nullptr; // the updater
    DesktopNotifier *notifier = nullptr; // new-draw notifications; by default the desktop's service
    QString bootstrapUrl; // the first "init" address; from the protocol configuration
    QString fallbackUrl; // the second one
    // How long connecting at start-up may wait on a service that does not answer, both addresses
    // together; 0 takes AppBootstrap::connectBudgetMs.
    int connectBudgetMs = 0;
    // Ends the process while start-up runs (the splash window was closed): leaves every waiting
    // event loop. By default QCoreApplication::exit(0).
    std::function<void()> endProcess;
};

} // namespace marovane
