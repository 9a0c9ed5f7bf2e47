// The update offer inside the client's start-up, against the local service announcing 1.5: either
// answer ends the process with exit code 0 and the main window is never shown.
#include "RecordingLauncher.h"
#include "RecordingPresenter.h"
#include "TestFiles.h"
#include "TestHost.h"
#include "UpdateOffer.h"
#include "UpdateServiceSupport.h"
#include "WindowControls.h"
#include "app/Application.h"
#include "app/UpdaterFile.h"
#include "common/Clock.h"
#include "ui/MainWindow.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace marovane;

namespace {

// Notes every main window that is shown.
class ShowWatcher final : public QObject
{
public:
    // Installed on qApp, this sees every event sent to any object in the application. It records
    // only Show events whose target casts to MainWindow, and it returns false so each event still
    // reaches its target and the start-up runs as it would without the watcher.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow *>(object))
            mainWindowShown = true;
        return false;
    }
    // Stays false unless some MainWindow received a Show event while the filter was installed.
    bool mainWindowShown = false;
};

} // namespace

class TestUpdateStartup : public QObject
{
    Q_OBJECT

private slots:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void answerEndsStartUp_data();
    void answerEndsStartUp();
};

void TestUpdateStartup::answerEndsStartUp_data()
{
    // The presenter's answer to the update offer: false stands for Cancel and true for OK.
    QTest::addColumn<bool>("accept");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

void TestUpdateStartup::answerEndsStartUp()
{
    QFETCH(bool, accept);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString updateFile = temporary.filePath(QStringLiteral("marovane-1.5"));
    QVERIFY(test::writeBytes(updateFile, "the client 1.5"));
    QRandomGenerator random(3);
    QString error;
    // The service runs on the real clock, because the client's start-up takes its time from it
    // here.
    const std::unique_ptr<PlanService> service = startUpdateService(
        temporary, {QStringLiteral("--update-file"), updateFile}, SystemClock::instance(), random, &error);
    QVERIFY2(service, qPrintable(error));

    // The test folder serves as both working and executable folder, so the shipped protocol
    // configuration is copied in beside the program path that env names.
    QVERIFY(QFile::copy(test::shippedProtocolConfig(), temporary.filePath(QStringLiteral("protocol.ini"))));
    // An updater left by an earlier update goes at start; an accepted update writes the current one.
    QVERIFY(test::writeBytes(updaterPathIn(temporary.path()), "an updater of an earlier update"));
    test::RecordingPresenter presenter;
    presenter.answer = accept;
    test::RecordingLauncher launcher;
    AppEnvironment env;
    env.workingFolder = temporary.path();
    env.executableFolder = temporary.path();
    env.executablePath = temporary.filePath(QStringLiteral("marovane"));
    env.presenter = &presenter;
    env.launcher = &launcher;
    env.bootstrapUrl = service->baseUrl() + QStringLiteral("/appinit.php");
    // The fallback address is the same local service, so no start-up request can leave the test
    // machine.
    env.fallbackUrl = env.bootstrapUrl;

    ShowWatcher watcher;
    // Installed before the Application is built, so a window shown during construction is noticed
    // too. It is removed before the watcher goes out of scope.
    qApp->installEventFilter(&watcher);
    Application client(env);
    const int exitCode = client.run();
    qApp->removeEventFilter(&watcher);

    QCOMPARE(exitCode, 0);
    QVERIFY(!watcher.mainWindowShown);
    QVERIFY(client.mainWindow() == nullptr);
    QVERIFY2(presenter.messages.isEmpty(), qPrintable(presenter.messages.join(u'\n')));
    QCOMPARE(presenter.questions,
        QStringList {UpdateOffer::offerText(QStringLiteral("Marovane"), QStringLiteral("1.5"))});
    const QString updater = client.updaterPath();
    if (accept) {
        QCOMPARE(launcher.programs(), QStringList {updater});
        // The five arguments are the product, the installed version, the announced version, the
        // download address and the program's file name, in that order.
        QCOMPARE(launcher.calls.at(0).arguments,
            (QStringList {QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
                service->baseUrl() + QStringLiteral("/update/marovane-1.5"), QStringLiteral("marovane")}));
        QVERIFY(QFileInfo(updater).isExecutable());
        QCOMPARE(test::readBytes(updater), test::readBytes(QStringLiteral(MAROVANE_UPDATER_PROGRAM)));
    } else {
        QVERIFY(launcher.calls.isEmpty());
        QVERIFY(!QFile::exists(updater));
    }
}

int main(int argc, char *argv[])
{
    // The private session bus is set up before prepareApplication and before QApplication is
    // built. QApplication is used rather than a GUI-less one because the client creates widgets.
    test::usePrivateSessionBus(argv);
    prepareApplication();
    QApplication app(argc, argv);
    TestUpdateStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_update_startup.moc"
