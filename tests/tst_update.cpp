// The update offer at start-up and the hand-over to the updater program.
#include "RecordingLauncher.h"
#include "RecordingPresenter.h"
#include "TestFiles.h"
#include "UpdateOffer.h"
#include "common/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace marovane;
using namespace marovane::test;

// Drives UpdateOffer with a recording presenter and launcher that both append to one shared events
// list. A test can then check which dialogs and launches happened, and in what order.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newerVersion_data();
    void newerVersion();
    void offerText();
    void sameOrOlderVersionIsNotOffered();
    void announcementOnlyOfPlainVersionAndWebAddress_data();
    void announcementOnlyOfPlainVersionAndWebAddress();
    void cancelEndsStartUpWithoutUpdater();
    void okWritesUpdaterAndStartsIt();
    void existingUpdaterIsStartedUnchanged();
    void failedHandOverIsSaid();
    void programFolderNotWritableIsToldToUsePackages();
    void updatableFolder_data();
    void updatableFolder();
    void systemFolder_data();
    void systemFolder();
    void noOfferForProgramInSystemFolder_data();
    void noOfferForProgramInSystemFolder();

private:
    // Runs one offer to completion and returns its result. True means start-up goes on (nothing
    // offered, or only told); false means start-up ends after a cancel or a hand-over. A given
    // folderCheck replaces the offer's own check of the program's folder.
    bool offer(const QString &version,
        const QString &address = QStringLiteral("http://127.0.0.1:19200/update/Marovane"),
        std::function<bool(const QString &)> folderCheck = {});

    // A fresh temporary folder for each test, deleted when init replaces it.
    std::unique_ptr<QTemporaryDir> folder;
    QString executable;
    // The updater's path. init does not create the file, so whether it exists shows whether the
    // offer wrote it.
    QString updater;
    // Shared with the presenter and launcher through pointers, so it must outlive both.
    QStringList events;
    std::unique_ptr<RecordingPresenter> presenter;
    std::unique_ptr<RecordingLauncher> launcher;
};

void TestUpdate::init()
{
    // QtTest calls init before each test function and before each data row, so every case starts
    // with an empty folder and empty recorders.
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    executable = folder->filePath(QStringLiteral("marovane"));
    updater = folder->filePath(QStringLiteral("更新器"));
    events.clear();
    presenter = std::make_unique<RecordingPresenter>();
    presenter->events = &events;
    launcher = std::make_unique<RecordingLauncher>();
    launcher->events = &events;
}

bool TestUpdate::offer(
    const QString &version, const QString &address, std::function<bool(const QString &)> folderCheck)
{
    // An empty Identity. The launch arguments checked in okWritesUpdaterAndStartsIt show the name
    // Marovane and the current version 1.41 that the offer then uses.
    UpdateOffer updateOffer(Identity {}, executable, updater, *presenter, *launcher);
    if (folderCheck)
        updateOffer.setFolderCheck(std::move(folderCheck));
    // The splash-closing callback records "close splash", so tests can check it comes before any
    // question or message.
    return QCoro::waitFor(
        updateOffer.checkUpdate(version, address, [this] { events.append(QStringLiteral("close splash")); }));
}

void TestUpdate::newerVersion_data()
{
    // Each row's announced version is compared against the current 1.41.
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.5") << QStringLiteral("1.5") << true;
    QTest::newRow("1.42") << QStringLiteral("1.42") << true;
    QTest::newRow("2") << QStringLiteral("2") << true;
    QTest::newRow("1.41") << QStringLiteral("1.41") << false;
    // 1.410 reads as the same number as 1.41, so it is not newer.
    QTest::newRow("1.410") << QStringLiteral("1.410") << false;
    QTest::newRow("1.4") << QStringLiteral("1.4") << false;
    QTest::newRow("1.399") << QStringLiteral("1.399") << false;
    // Equal to 1.41 in single precision, though not in double precision.
    QTest::newRow("1.4100000001") << QStringLiteral("1.4100000001") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("non-numeric") << QStringLiteral("new") << false;
    // A leading letter leaves no number to read, so the result is not newer.
    QTest::newRow("v prefix") << QStringLiteral("v2.0") << false;
    // -3 is below 1.41.
    QTest::newRow("negative") << QStringLiteral("-3") << false;
    // Leading blanks are skipped and text after the number is ignored, so both of these read as
    // 1.5.
    QTest::newRow("leading blanks") << QStringLiteral("  1.5") << true;
    QTest::newRow("text after the number") << QStringLiteral("1.5 beta") << true;
    // If the exponent were read, 1e9 would be far newer. Only the 1 before the e counts, and 1 is
    // older than 1.41.
    QTest::newRow("exponent is not read") << QStringLiteral("1e9") << false;
}

void TestUpdate::newerVersion()
{
    QFETCH(QString, announced);
    QFETCH(bool, newer);
    QCOMPARE(UpdateOffer::isNewerVersion(announced, QStringLiteral("1.41")), newer);
}

void TestUpdate::offerText()
{
    // The name, a fixed phrase, the version, a CRLF, and then the prompt to confirm.
    QCOMPARE(UpdateOffer::offerText(QStringLiteral("Marovane"), QStringLiteral("1.5")),
        QString::fromUtf8("Marovane已经更新至1.5\r\n点击确定立即更新"));
}

void TestUpdate::sameOrOlderVersionIsNotOffered()
{
    // An equal version: no splash close, no question, and start-up goes on.
    QVERIFY(offer(QStringLiteral("1.41")));
    QVERIFY(events.isEmpty());
}

void TestUpdate::announcementOnlyOfPlainVersionAndWebAddress_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("offered");
    const QString web = QStringLiteral("https://updates.example/Marovane-1.5");
    QTest::newRow("plain") << QStringLiteral("1.5") << web << true;
    // Sixteen characters is the longest version accepted; one more is refused even though the
    // number is the same.
    QTest::newRow("sixteen characters") << QStringLiteral("2.00000000000000") << web << true;
    QTest::newRow("seventeen characters") << QStringLiteral("2.000000000000000") << web << false;
    QTest::newRow("markup after the number")
        << QStringLiteral("1.5<img src=file:///etc/passwd>") << web << false;
    QTest::newRow("link") << QStringLiteral("9<a href=\"http://evil.example\">ok</a>") << web << false;
    // isNewerVersion reads "1.5 beta" as 1.5, but the announcement is not plain, so nothing is
    // offered.
    QTest::newRow("words after the number") << QStringLiteral("1.5 beta") << web << false;
    QTest::newRow("line break") << QStringLiteral("1.5\n") << web << false;
    // Only a web address with a host and no blanks is accepted. File, script, hostless and
    // blank-containing addresses are refused.
    QTest::newRow("file address") << QStringLiteral("1.5") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script address") << QStringLiteral("1.5") << QStringLiteral("javascript:alert(1)")
                                    << false;
    QTest::newRow("no host") << QStringLiteral("1.5") << QStringLiteral("http:///Marovane") << false;
    QTest::newRow("blank in address")
        << QStringLiteral("1.5") << QStringLiteral("http://127.0.0.1/a b") << false;
}

// A version or address that is not plain is no offer: no question, no updater, start-up goes on.
void TestUpdate::announcementOnlyOfPlainVersionAndWebAddress()
{
    QFETCH(QString, version);
    QFETCH(QString, address);
    QFETCH(bool, offered);
    // With the answer false, an offered row becomes a cancel, so offer returns false exactly when
    // something was offered.
    presenter->answer = false;
    QCOMPARE(offer(version, address), !offered);
    QCOMPARE(presenter->questions.size(), offered ? 1 : 0);
    // Whatever the row, no updater is launched.
    QVERIFY(launcher->calls.isEmpty());
}

void TestUpdate::cancelEndsStartUpWithoutUpdater()
{
    presenter->answer = false;
    // Cancel ends start-up: the splash closes before the question, and no updater is written.
    QVERIFY(!offer(QStringLiteral("1.5")));
    QCOMPARE(events,
        (QStringList {QStringLiteral("close splash"),
            QString::fromUtf8("ask:Marovane已经更新至1.5\r\n点击确定立即更新")}));
    QVERIFY(!QFile::exists(updater));
}

void TestUpdate::okWritesUpdaterAndStartsIt()
{
    presenter->answer = true;
    QVERIFY(!offer(QStringLiteral("1.5")));
    // The events are the splash close, the question, and then the launch.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0), QStringLiteral("close splash"));
    QCOMPARE(launcher->programs(), QStringList {updater});
    // The arguments are the name, the current version, the announced version, the update address,
    // and the executable's file name.
    QCOMPARE(launcher->calls.at(0).arguments,
        (QStringList {QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
            QStringLiteral("http://127.0.0.1:19200/update/Marovane"), QStringLiteral("marovane")}));
    QVERIFY(launcher->calls.at(0).workingDirectory.isEmpty()); // the client's current folder
    // The written file is the updater program this project builds, ready to run.
    QCOMPARE(test::readBytes(updater), test::readBytes(QStringLiteral(MAROVANE_UPDATER_PROGRAM)));
    // The written file must be executable by its owner, or launching it would fail.
    QVERIFY(QFileInfo(updater).isExecutable());
    QVERIFY(QFile::permissions(updater).testFlag(QFile::ExeOwner));
}

void TestUpdate::existingUpdaterIsStartedUnchanged()
{
    // A file already at the updater path is kept as it is and launched, not replaced by the built
    // updater.
    QVERIFY(test::writeBytes(updater, "an updater already here"));
    presenter->answer = true;
    QVERIFY(!offer(QStringLiteral("1.5")));
    QCOMPARE(test::readBytes(updater), QByteArray("an updater already here"));
    QCOMPARE(launcher->programs(), QStringList {updater});
}

void TestUpdate::failedHandOverIsSaid()
{
    // A path inside a folder that does not exist, so writing the updater fails.
    updater = folder->filePath(QStringLiteral("missing/更新器")); // a folder that cannot take it
    presenter->answer = true;
    QVERIFY(!offer(QStringLiteral("1.5")));
    QVERIFY(launcher->calls.isEmpty());
    // The third event is the failure message instead of a launch, and start-up still ends.
    QCOMPARE(events.size(), 3);
    QVERIFY(events.at(2).startsWith(QString::fromUtf8("message:更新器启动失败")));
}

// Installed by the package manager, the program is not the user's to replace: the new version is
// told with the advice to update through the package manager, no updater is written or started, and
// start-up goes on.
void TestUpdate::programFolderNotWritableIsToldToUsePackages()
{
    QStringList asked;
    presenter->answer = true;
    // The check returns false, so the folder counts as not the user's to update. offer returns
    // true because start-up goes on.
    QVERIFY(offer(QStringLiteral("1.5"), QStringLiteral("http://127.0.0.1:19200/update/Marovane"),
        [&asked](const QString &folder) {
            asked << folder;
            return false;
        }));
    // The check is asked about the folder holding the executable, which here is the test folder.
    QCOMPARE(asked, QStringList {folder->path()});
    QCOMPARE(events,
        (QStringList {QStringLiteral("close splash"),
            QString::fromUtf8(
                "message:Marovane已经更新至1.5\r\n本程序由软件包管理器安装，请通过软件包管理器更新")}));
    QVERIFY(launcher->calls.isEmpty());
    QVERIFY(!QFile::exists(updater));
    // No question either when there is nothing new.
    events.clear();
    // With no newer version, the failing folder check leads to no message.
    QVERIFY(offer(QStringLiteral("1.41"), QStringLiteral("http://127.0.0.1:19200/update/Marovane"),
        [](const QString &) { return false; }));
    QVERIFY(events.isEmpty());
}

void TestUpdate::updatableFolder_data()
{
    QTest::addColumn<QString>("name"); // below the test folder; "." is the folder itself
    QTest::addColumn<bool>("updatable");
    QTest::newRow("the user's folder") << QStringLiteral(".") << true;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
    QTest::newRow("a file") << QStringLiteral("marovane") << false;
#ifdef Q_OS_UNIX
    // Judged by the folder's permissions, whoever runs the client: the superuser too.
    QTest::newRow("read-only folder") << QStringLiteral("read-only") << false;
    // A link is judged by the folder it points to, here the read-only one.
    QTest::newRow("a link to a read-only folder") << QStringLiteral("link") << false;
    QTest::newRow("a link to a system folder") << QStringLiteral("system") << false;
    // Added only for root, matching the chown in updatableFolder that only root can make.
    if (geteuid() == 0) // only the superuser can hand a folder to another user
        QTest::newRow("another user's folder") << QStringLiteral("foreign") << false;
#endif
}

void TestUpdate::updatableFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, updatable);
    // Makes the executable the regular file that the "marovane" row names.
    QVERIFY(test::writeBytes(executable, "a program"));
    const QDir dir(folder->path());
    QVERIFY(dir.mkdir(QStringLiteral("read-only")));
    // Owner and group may read and enter the folder, but no one may write to it.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("read-only")),
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("read-only")), dir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(QStringLiteral("/usr/bin"), dir.filePath(QStringLiteral("system"))));
    QVERIFY(dir.mkdir(QStringLiteral("foreign")));
    // Only root can give the folder to uid 65534; gid_t(-1) leaves its group unchanged.
    if (geteuid() == 0)
        QCOMPARE(
            ::chown(QFile::encodeName(dir.filePath(QStringLiteral("foreign"))).constData(), 65534, gid_t(-1)),
            0);
#endif
    // cleanPath turns "<folder>/." into the folder itself for the "." row.
    QCOMPARE(UpdateOffer::isUpdatableFolder(QDir::cleanPath(dir.filePath(name))), updatable);
}

void TestUpdate::systemFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << 0u << true;
    // Under /usr, even a folder owned by uid 1000 counts as a system folder.
    QTest::newRow("/usr/local/bin, the user's") << QStringLiteral("/usr/local/bin") << 1000u << true;
    QTest::newRow("/usr") << QStringLiteral("/usr") << 0u << true;
    QTest::newRow("/bin") << QStringLiteral("/bin") << 0u << true;
    QTest::newRow("/sbin") << QStringLiteral("/sbin") << 0u << true;
    QTest::newRow("/lib64/x") << QStringLiteral("/lib64/x") << 0u << true;
    // Under /opt, the owner decides: root's folder counts as system, uid 1000's does not.
    QTest::newRow("/opt/marovane, root's") << QStringLiteral("/opt/marovane") << 0u << true;
    QTest::newRow("/opt/marovane/bin, root's") << QStringLiteral("/opt/marovane/bin") << 0u << true;
    QTest::newRow("/opt/marovane, the user's") << QStringLiteral("/opt/marovane") << 1000u << false;
    // Matching is by whole path component, so /usrlocal and /optional are not under /usr or /opt.
    QTest::newRow("/usrlocal") << QStringLiteral("/usrlocal") << 0u << false;
    QTest::newRow("/optional, root's") << QStringLiteral("/optional") << 0u << false;
    QTest::newRow("/home/user/bin") << QStringLiteral("/home/user/bin") << 1000u << false;
    // Root's own home is not a system folder, even though its owner is 0.
    QTest::newRow("/root/bin") << QStringLiteral("/root/bin") << 0u << false;
    QTest::newRow("/srv/usr") << QStringLiteral("/srv/usr") << 0u << false;
}

void TestUpdate::systemFolder()
{
    QFETCH(QString, path);
    QFETCH(uint, owner);
    QFETCH(bool, system);
    // The owner uid is passed in, not read from disk, so these paths are judged as given.
    QCOMPARE(isSystemFolder(path, owner), system);
}

void TestUpdate::noOfferForProgramInSystemFolder_data()
{
    QTest::addColumn<QString>("programFolder"); // "read-only": a folder below the test folder
#ifdef Q_OS_UNIX
    QTest::newRow("under /usr") << QStringLiteral("/usr/bin");
    QTest::newRow("a folder the user cannot write") << QStringLiteral("read-only");
#endif
}

// The real folder check: where the program cannot be the user's to replace, whoever runs it, the new
// version is only told and no updater is written or started.
void TestUpdate::noOfferForProgramInSystemFolder()
{
#ifndef Q_OS_UNIX
    // Skipped off POSIX systems, where the data function adds no rows.
    QSKIP("system folders and folder permissions as POSIX systems have them");
#endif
    QFETCH(QString, programFolder);
    // The read-only row becomes a real folder below the test folder, which only its owner can read
    // and enter.
    if (programFolder == u"read-only") {
        programFolder = folder->filePath(programFolder);
        QVERIFY(QDir().mkdir(programFolder));
        QVERIFY(QFile::setPermissions(programFolder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The updater's path stays in the test's folder, so that nothing is ever written to the system's.
    executable = QDir(programFolder).filePath(QStringLiteral("marovane"));
    presenter->answer = true;
    // No folderCheck is given, so the offer's own check runs. It returns true because start-up
    // goes on.
    QVERIFY(offer(QStringLiteral("1.5")));
    QCOMPARE(events,
        (QStringList {QStringLiteral("close splash"),
            QStringLiteral("message:")
                + UpdateOffer::packageUpdateText(QStringLiteral("Marovane"), QStringLiteral("1.5"))}));
    QVERIFY(launcher->calls.isEmpty());
    QVERIFY(!QFileInfo::exists(updater));
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
