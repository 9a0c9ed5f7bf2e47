#pragma once

// The rig of the window tests that drive the real client against the real local service, both in the
// test's process on one clock the test moves by hand.

#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "DrawSchedule.h"
#include "PlanService.h"
#include "common/Gbk.h"
#include "service/HttpTransport.h"
#include "ui/DesktopNotifier.h"
#include "ui/MainWindow.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <source_location>

namespace marovane::test {

// The service draws every minute; the clock starts 20 seconds after a whole minute, so the next draw
// is 40 seconds away.
inline qint64 rigStartTime()
{
    return QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20;
}

struct ServiceWindowRig
{
    QTemporaryDir serviceDir;
    QTemporaryDir workDir; // the client's folder: its settings file, its updater
    TestSeams seams {rigStartTime()};
    TestClock &clock = seams.clock;
    RecordingPresenter &presenter = seams.presenter;
    QRandomGenerator random {20261213}; // the service's draws
    std::unique_ptr<PlanService> service;
    std::unique_ptr<Application> app;

    // The service on a free loopback port, its store in serviceDir.
    bool startService() { return startService(localServiceOptions(serviceDir)); }
    bool startService(const ServiceOptions &options)
    {
        service = std::make_unique<PlanService>(options, clock, random);
        return service->start();
    }
    QString serviceUrl(const QString &path) const { return service->baseUrl() + path; }

    // A client in workDir that tries `first`, then `fallback`; made, not started. A client made
    // earlier goes first.
    Application &makeClient(const QString &first, const QString &fallback, HttpTransport *transport = nullptr,
        DesktopNotifier *notifier = nullptr)
    {
        app.reset();
        AppEnvironment env = seams.environment(workDir.path());
        env.bootstrapUrl = first;
        env.fallbackUrl = fallback;
        env.transport = transport;
        env.notifier = notifier;
        app = std::make_unique<Application>(env);
        return *app;
    }
    // A client started against the running service's first address; its fallback answers nobody.
    bool startClient(DesktopNotifier *notifier = nullptr)
    {
        return QCoro::waitFor(makeClient(serviceUrl(QStringLiteral("/appinit.php")),
            QStringLiteral("http://127.0.0.1:1/"), nullptr, notifier)
                                  .start());
    }
    // The service, then the client.
    bool start(DesktopNotifier *notifier = nullptr) { return startService() && startClient(notifier); }

    // One acting tick of the countdown timer's handler, driven by hand so the test owns the time, then
    // the wait for the poll it may have started.
    void act() const
    {
        if (!actOnce(*app))
            qWarning("the poll did not end");
    }
    // Moves the clock past the next draw's publication and lets the countdown take it.
    StoredDraw nextDraw()
    {
        const StoredDraw next = service->schedule().upcoming();
        clock.seconds = next.scheduledAt + 7;
        act();
        return *service->schedule().latest();
    }

    MainWindow *window() const { return app->mainWindow(); }
    template<typename T>
    T *control(const char *name, std::source_location where = std::source_location::current()) const
    {
        return designControl<T>(window(), name, where);
    }
    QString planText() const { return control<QPlainTextEdit>("编辑框_计划")->toPlainText(); }

    QString settingsPath() const { return workDir.filePath(QStringLiteral("配置.ini")); }
    QString settingsText() const { return fromGbk(readBytes(settingsPath())); }
    bool writeSettings(const QString &text) const { return writeBytes(settingsPath(), toGbk(text)); }
};

} // namespace marovane::test
