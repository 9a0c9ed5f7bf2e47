#pragma once

#include "RecordingLauncher.h"
#include "RecordingPresenter.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "WindowControls.h"
#include "app/Application.h"
#include "ui/ProgramLook.h"
#include "ui/UrlOpener.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QUrl>

namespace marovane {

class RecordingOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The fakes a client under test talks to, and an environment that uses them and keeps the
// settings file and the updater in `folder`.
struct TestSeams
{
    explicit TestSeams(qint64 start)
        : clock(start)
    {
        clock.uptimeFollowsTime = true; // live forecasts get new seeds
    }
    // The folder also gets the shipped protocol configuration, which the client finds beside itself.
    AppEnvironment environment(const QString &folder)
    {
        test::placeShippedProtocolConfig(folder);
        AppEnvironment env;
        env.workingFolder = folder;
        env.executableFolder = folder;
        env.executablePath = folder + QStringLiteral("/marovane");
        env.clock = &clock;
        env.presenter = &presenter;
        env.urlOpener = &opener;
        env.launcher = &launcher;
        return env;
    }
    // The same, for a client that connects to the service at `serviceBaseUrl` and whose fallback
    // address nobody answers.
    AppEnvironment environment(const QString &folder, const QString &serviceBaseUrl)
    {
        AppEnvironment env = environment(folder);
        env.bootstrapUrl = serviceBaseUrl + QStringLiteral("/appinit.php");
        env.fallbackUrl = QStringLiteral("http://127.0.0.1:1/");
        return env;
    }

    test::TestClock clock;
    test::RecordingPresenter presenter;
    RecordingOpener opener;
    test::RecordingLauncher launcher;
};

// One acting tick of the countdown timer's handler (three ticks), driven by hand so that the test owns
// the time, then the wait for the poll it may have started: once it is over, a new draw is handed on.
// False when the poll outlived its time.
inline bool actOnce(Application &app)
{
    for (int i = 0; i < 3; ++i)
        app.session().ticker().tick();
    return QTest::qWaitFor([&app] { return !app.session().watcher().pollBusy(); }, 30000);
}

} // namespace marovane

// QtTest's main for tests that show windows with the HTML view; they run on a session bus of their own.
#define MAROVANE_GUI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        marovane::test::usePrivateSessionBus(argv);                                                          \
        marovane::prepareApplication();                                                                      \
        QApplication app(argc, argv);                                                                        \
        marovane::applyProgramLook();                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
