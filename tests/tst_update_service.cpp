// The whole update flow offline: the local service announces a new version and serves the file with
// its signed manifest; the client offers it and hands over; the updater replaces the program only
// when the manifest is the publisher's and names a newer version.
#include "RecordingLauncher.h"
#include "RecordingPresenter.h"
#include "ServerTestSupport.h"
#include "ServiceOptions.h"
#include "UpdateInstaller.h"
#include "UpdateManifest.h"
#include "UpdateOffer.h"
#include "UpdateServiceSupport.h"
#include "UpdateSignature.h"
#include "service/NetworkTransport.h"
#include "service/ProtocolConfig.h"
#include "service/ServiceClient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace marovane;

namespace {

constexpr qint64 now = 1772337610; // 2026-03-01 04:00:10 UTC

} // namespace

class TestUpdateService : public QObject
{
    Q_OBJECT

private slots:
    void acceptedUpdateReplacesOnlyWithPublisherSignature_data();
    void acceptedUpdateReplacesOnlyWithPublisherSignature();
    void keyWithoutUpdateFileIsRefused();
};

void TestUpdateService::acceptedUpdateReplacesOnlyWithPublisherSignature_data()
{
    QTest::addColumn<bool>("signedByPublisher");
    // Empty: the service signs the file itself as the version it announces. Otherwise the manifest
    // beside the file, made by the publisher for that version.
    QTest::addColumn<QString>("releasedVersion");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("publisher's key") << true << QString() << QString();
    QTest::newRow("a key the client does not trust") << false << QString() << QStringLiteral("签名");
    QTest::newRow("the publisher's manifest of 1.5") << true << QStringLiteral("1.5") << QString();
    // A service that announces 1.5 and serves an older build the publisher once signed.
    QTest::newRow("an older release announced as new")
        << true << QStringLiteral("1.3") << QStringLiteral("不比已安装的版本");
}

void TestUpdateService::acceptedUpdateReplacesOnlyWithPublisherSignature()
{
    QFETCH(bool, signedByPublisher);
    QFETCH(QString, releasedVersion);
    QFETCH(QString, refusal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QDir(temporary.path()).mkdir(QStringLiteral("app"));
    const QString appFolder = temporary.filePath(QStringLiteral("app"));
    const QString program = appFolder + QStringLiteral("/marovane");
    const QByteArray oldProgram = "the client 1.41";
    const QByteArray newProgram = QByteArray(100000, 'n') + "the client 1.5";
    QVERIFY(test::writeBytes(program, oldProgram));

    const UpdateSignature::KeyPair publisher = UpdateSignature::generateKeyPair();
    const UpdateSignature::KeyPair stranger = UpdateSignature::generateKeyPair();
    const QString keyFile = temporary.filePath(QStringLiteral("service.key"));
    QVERIFY(test::writeBytes(
        keyFile, UpdateSignature::toHexLine((signedByPublisher ? publisher : stranger).secretSeed)));
    const QString updateFile = temporary.filePath(QStringLiteral("marovane-1.5"));
    QVERIFY(test::writeBytes(updateFile, newProgram));
    QStringList updateOptions {QStringLiteral("--update-file"), updateFile};
    if (releasedVersion.isEmpty()) {
        updateOptions << QStringLiteral("--update-key") << keyFile;
    } else {
        QVERIFY(test::writeBytes(updateFile + QStringLiteral(".manifest"),
            UpdateManifest::describe(
                newProgram, QStringLiteral("Marovane"), UpdateManifest::thisPlatform(), releasedVersion)
                .signedText((signedByPublisher ? publisher : stranger).secretSeed)));
    }

    test::TestClock clock(now);
    QRandomGenerator random(5);
    QString error;
    const std::unique_ptr<PlanService> service
        = startUpdateService(temporary, updateOptions, clock, random, &error);
    QVERIFY2(service, qPrintable(error));

    // The client connects and reads the announcement.
    NetworkTransport transport;
    ServiceClient client(transport, ProtocolConfig::fromFile(test::shippedProtocolConfig()), clock);
    QVERIFY2(QCoro::waitFor(client.initialize(service->baseUrl() + QStringLiteral("/appinit.php"), 2213)),
        qPrintable(client.lastError()));
    const StartupConfig startup = client.startupConfig();
    QCOMPARE(startup.version, QStringLiteral("1.5"));

    // The offer is accepted; the updater is written beside the program and started.
    test::RecordingPresenter presenter;
    presenter.answer = true;
    test::RecordingLauncher clientLauncher;
    UpdateOffer offer(Identity {}, program, appFolder + QStringLiteral("/更新器"), presenter, clientLauncher);
    QVERIFY(!QCoro::waitFor(offer.checkUpdate(startup.version, startup.proupurl, {})));
    QCOMPARE(presenter.questions,
        QStringList {UpdateOffer::offerText(QStringLiteral("Marovane"), QStringLiteral("1.5"))});
    QCOMPARE(clientLauncher.programs(), QStringList {appFolder + QStringLiteral("/更新器")});

    // The updater's work with those five arguments, trusting the publisher's key only.
    QNetworkAccessManager network;
    test::RecordingLauncher updaterLauncher;
    UpdateInstaller installer(appFolder, publisher.publicKey, network, updaterLauncher);
    installer.setInstalledVersion(QStringLiteral("1.41"));
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    installer.start(clientLauncher.calls.at(0).arguments);
    QVERIFY(finished.wait(20000));
    const QString message = finished.at(0).at(1).toString();
    QVERIFY2(finished.at(0).at(0).toBool() == refusal.isEmpty(), qPrintable(message));
    if (refusal.isEmpty()) {
        QCOMPARE(test::readBytes(program), newProgram);
        QCOMPARE(updaterLauncher.programs(), QStringList {program});
    } else {
        QCOMPARE(test::readBytes(program), oldProgram);
        QVERIFY(updaterLauncher.calls.isEmpty());
        QVERIFY2(message.contains(refusal), qPrintable(message));
    }
}

void TestUpdateService::keyWithoutUpdateFileIsRefused()
{
    ServiceOptions options;
    QString message;
    QCOMPARE(ServiceOptions::parse({QStringLiteral("marovane-service"), QStringLiteral("--update-key"),
                                       QStringLiteral("publisher.key")},
                 options, message),
        ServiceOptions::Outcome::Error);
    QVERIFY(message.contains(QStringLiteral("--update-file")));
}

QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
