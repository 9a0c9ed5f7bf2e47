// The updater: signatures, signed manifests, the checks of its arguments, and whole updates in a
// temporary folder against a small HTTP server on the loopback interface.
#include "FakeHttpServer.h"
#include "PublisherKey.h"
#include "RecordingLauncher.h"
#include "TestFiles.h"
#include "UpdateInstaller.h"
#include "UpdateManifest.h"
#include "UpdateRequest.h"
#include "UpdateSignature.h"
#include "common/ProgramFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace marovane;

namespace {

// Serves fixed bodies by path; anything else is 404. A body can announce more bytes than it has, to
// stand for a connection cut in the middle of a download.
class FileServer final
{
public:
    // Routes each request the fake server receives to serve(). The lambda captures this, so
    // answers are only valid while this object exists.
    FileServer()
    {
        http.answer = [this](const QByteArray &request) { return serve(request); };
    }

    void put(const QString &path, const QByteArray &body, qint64 announcedLength = -1)
    {
        // Inserting replaces any earlier body for the same path, which is how a test overrides the
        // defaults put in init(). A negative length announces the body's real size. A larger one
        // leaves the client waiting for bytes that never come until the connection closes: the
        // "connection cut" row sends 1000 bytes under a header of 307200.
        files.insert(path, {body, announcedLength < 0 ? body.size() : announcedLength});
    }
    void remove(const QString &path) { files.remove(path); }
    QString url(const QString &path) const { return http.url(path); }
    // Every path asked for, in order, including those answered 404. init() clears it, so a test
    // can tell whether the large file was ever fetched.
    QStringList requested;

private:
    struct File
    {
        QByteArray body;
        qint64 announcedLength = 0;
    };

    QByteArray serve(const QByteArray &request)
    {
        // The path is the second space-separated field of the request line before the first CRLF,
        // so "GET /Marovane-1.5 HTTP/1.1" gives "/Marovane-1.5". A request line without that field
        // gives an empty path, which then gets a 404.
        const QString path = QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
        requested.append(path);
        const auto it = files.constFind(path);
        const QByteArray head = it == files.cend()
            ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n")
            : "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(it->announcedLength) + "\r\n";
        // Connection: close ends each answer with the connection. When the announced length
        // exceeds the body, the client therefore sees a close before the full length has arrived.
        return head + "Connection: close\r\n\r\n" + (it == files.cend() ? QByteArray() : it->body);
    }

    test::FakeHttpServer http;
    QHash<QString, File> files;
};

QStringList folderContents(const QString &folder)
{
    // Only the folder's direct entries, hidden ones included, sorted by name. The leftover names
    // of an update start with a dot, so without QDir::Hidden they would go unseen.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file below a folder with its bytes, by its path in the folder; links are listed by their
// target's path.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    // A QMap keeps paths sorted, so comparing two results compares whole trees. A link is recorded
    // by its target and not by the file behind it, so a link replaced by a real file would differ.
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path),
            it.fileInfo().isSymLink() ? it.fileInfo().symLinkTarget().toUtf8() : test::readBytes(path));
    }
    return files;
}

// A program of some size, so that the download comes in several parts.
QByteArray sampleProgram(char seed, int size)
{
    // Byte i is (i * 31 + seed) modulo 256. With seed 'o' (111), byte 1 is 142. Different seeds
    // and sizes make the old and the new program differ.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xff);
    return bytes;
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signatureMatchesRfc8032();
    void signatureTexts_data();
    void signatureTexts();
    void plainFileNames_data();
    void plainFileNames();
    void goodSignatureReplacesAndStarts();
    void failuresLeaveProgramUntouched_data();
    void failuresLeaveProgramUntouched();
    void newVersionThatWillNotStartIsRolledBack();
    void onlyTheClientsProgramIsReplaced_data();
    void onlyTheClientsProgramIsReplaced();
    void leftoversOfAnEndedRunGoAtTheNextRun();
    void backupOfAnEndedRun_data();
    void backupOfAnEndedRun();
    void publisherKeyComesFromShippedFile();
    void updaterProgramEndToEnd_data();
    void updaterProgramEndToEnd();

private:
    // Runs one update in folder and waits for its outcome.
    bool runUpdate(
        const QStringList &arguments, QString *message, qint64 sizeLimit = UpdateInstaller::defaultSizeLimit);
    // The manifest of a file, signed with the publisher's key unless another seed is given.
    QByteArray manifestOf(const QByteArray &file, const QString &version = QStringLiteral("1.5"),
        const QString &platform = UpdateManifest::thisPlatform(),
        const QString &product = QStringLiteral("Marovane"), const QByteArray &seed = {}) const;

    // The client's program, as the updater finds it beside itself.
    const QString programName = ownProgramFileName();
    // init() creates it anew for each test function; the previous folder is deleted when the
    // pointer is replaced.
    std::unique_ptr<QTemporaryDir> temporary;
    // Generated once for the whole run. manifestOf() signs with its seed, and each installer under
    // test trusts only its public key.
    UpdateSignature::KeyPair publisher;
    QByteArray oldProgram;
    QByteArray newProgram;
    // Shared by all test functions. Tests that replace or remove a path rely on init() to put both
    // default paths back before the next function.
    FileServer server;
    test::RecordingLauncher launcher;
    QNetworkAccessManager network;
};

void TestUpdater::initTestCase()
{
    // The signature code must be usable before any key pair is generated.
    QVERIFY(UpdateSignature::ready());
    publisher = UpdateSignature::generateKeyPair();
    oldProgram = sampleProgram('o', 5000);
    // 300 KiB of new program, so that the download arrives in several parts and the 64 KiB
    // size-limit row is exceeded.
    newProgram = sampleProgram('n', 300 * 1024);
}

void TestUpdater::init()
{
    temporary = std::make_unique<QTemporaryDir>();
    QVERIFY(temporary->isValid());
    QVERIFY(test::writeBytes(temporary->filePath(programName), oldProgram));
    // Group read is set here so that goodSignatureReplacesAndStarts can check that the replaced
    // program keeps the permissions of the old one.
    QVERIFY(QFile::setPermissions(temporary->filePath(programName),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    // Each test function starts with the new program and its publisher-signed manifest at the
    // default addresses.
    server.put(QStringLiteral("/Marovane-1.5"), newProgram);
    server.put(QStringLiteral("/Marovane-1.5.manifest"), manifestOf(newProgram));
    server.requested.clear();
    // Clears the calls recorded by the previous test and restores the launcher's default result,
    // which newVersionThatWillNotStartIsRolledBack changes.
    launcher = {};
}

QByteArray TestUpdater::manifestOf(const QByteArray &file, const QString &version, const QString &platform,
    const QString &product, const QByteArray &seed) const
{
    // An empty seed selects the publisher's seed, so a caller cannot ask for signing with an empty
    // seed.
    return UpdateManifest::describe(file, product, platform, version)
        .signedText(seed.isEmpty() ? publisher.secretSeed : seed);
}

bool TestUpdater::runUpdate(const QStringList &arguments, QString *message, qint64 sizeLimit)
{
    // A fresh installer for each run, working in the test folder and trusting the publisher's key.
    // The installed version 1.41 matches the second argument every test passes.
    UpdateInstaller installer(temporary->path(), publisher.publicKey, network, launcher);
    installer.setSizeLimit(sizeLimit);
    installer.setInstalledVersion(QStringLiteral("1.41"));
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    installer.start(arguments);
    // On a timeout the message is left unset and the run counts as failed, just like a refusal.
    if (!finished.wait(20000))
        return false;
    *message = finished.at(0).at(1).toString();
    // The finished signal carries the outcome first and the message second.
    return finished.at(0).at(0).toBool();
}

void TestUpdater::signatureMatchesRfc8032()
{
    // Test 2 of RFC 8032, section 7.1.
    const QByteArray seed
        = QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    const QByteArray publicKey
        = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray signature
        = QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                              "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    const QByteArray message = QByteArray::fromHex("72");
    QCOMPARE(UpdateSignature::publicKeyOf(seed), publicKey);
    QCOMPARE(UpdateSignature::sign(message, seed), signature);
    QVERIFY(UpdateSignature::verify(message, signature, publicKey));
    // A one-byte change in the message must make the same signature fail.
    QVERIFY(!UpdateSignature::verify(QByteArray::fromHex("73"), signature, publicKey));
}

void TestUpdater::signatureTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    // 128 hex digits in mixed case; the accepted rows require fromHex to return signatureSize
    // bytes from them.
    const QByteArray digits = QByteArray(64, 'a') + QByteArray(64, 'F');
    QTest::newRow("128 digits") << digits << true;
    QTest::newRow("with line break") << digits + "\r\n" << true;
    QTest::newRow("one digit short") << digits.left(127) << false;
    QTest::newRow("one digit more") << digits + "0" << false;
    QTest::newRow("not hexadecimal") << QByteArray(127, '0') + "g" << false;
    // Replaces the 65th digit with a space, so the length stays 128 and only the space causes the
    // refusal.
    QTest::newRow("space inside") << digits.left(64) + " " + digits.mid(65) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestUpdater::signatureTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    // fromHex yields either exactly the requested number of bytes or nothing at all.
    QCOMPARE(UpdateSignature::fromHex(text, UpdateSignature::signatureSize).size(),
        accepted ? UpdateSignature::signatureSize : 0);
}

void TestUpdater::plainFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("program") << QStringLiteral("Marovane") << true;
    QTest::newRow("with .exe") << QStringLiteral("Marovane.exe") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("slash") << QStringLiteral("bin/Marovane") << false;
    QTest::newRow("backslash") << QStringLiteral("bin\\Marovane.exe") << false;
    QTest::newRow("absolute") << QStringLiteral("/usr/bin/marovane") << false;
    QTest::newRow("parent") << QStringLiteral("..") << false;
    QTest::newRow("the folder itself") << QStringLiteral(".") << false;
    QTest::newRow("dots inside") << QStringLiteral("a..b") << false;
    QTest::newRow("drive") << QStringLiteral("C:Marovane.exe") << false;
    QTest::newRow("control character") << QStringLiteral("Marovane\n") << false;
}

void TestUpdater::plainFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(UpdateRequest::isPlainFileName(name), plain);
}

void TestUpdater::goodSignatureReplacesAndStarts()
{
    const QString program = temporary->filePath(programName);
    QString message;
    QVERIFY2(runUpdate({QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
                           server.url(QStringLiteral("/Marovane-1.5")), programName},
                 &message),
        qPrintable(message));
    QCOMPARE(test::readBytes(program), newProgram);
    QVERIFY(QFileInfo(program).isExecutable());
    // The group-read bit set in init() survives, which shows that the old permissions were carried
    // over to the new file.
    QVERIFY(QFile::permissions(program).testFlag(QFile::ReadGroup)); // the old permissions are kept
    // Nothing besides the program is left: neither the backup of the old version nor the file the
    // download was written to.
    QCOMPARE(folderContents(temporary->path()), QStringList {programName}); // no backup, no temp file
    QCOMPARE(launcher.calls.size(), 1);
    QCOMPARE(launcher.calls.at(0).program, program);
    QVERIFY(launcher.calls.at(0).arguments.isEmpty());
    // An empty working directory means the program is started in the updater's own current folder.
    QVERIFY(launcher.calls.at(0).workingDirectory.isEmpty()); // the updater's current folder
    // The manifest first: nothing large is fetched before the release is known to be a newer one.
    QCOMPARE(server.requested,
        (QStringList {QStringLiteral("/Marovane-1.5.manifest"), QStringLiteral("/Marovane-1.5")}));
}

void TestUpdater::failuresLeaveProgramUntouched_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QByteArray>("manifest");
    // -1 announces the served body's real size; any other value is sent as Content-Length instead.
    QTest::addColumn<qint64>("announcedLength");
    QTest::addColumn<qint64>("sizeLimit");
    // An empty reason checks only the common text that the program was left as it was.
    QTest::addColumn<QString>("reason"); // a part of the message that names the refusal

    const QString address = server.url(QStringLiteral("/Marovane-1.5"));
    const QString name = programName;
    const QByteArray good = manifestOf(newProgram);
    const qint64 noLimit = UpdateInstaller::defaultSizeLimit;
    QByteArray flipped = newProgram;
    // Flipping the lowest bit of byte 1000 keeps the size of the file but changes its digest.
    flipped[1000] = static_cast<char>(flipped[1000] ^ 0x01);
    const UpdateSignature::KeyPair stranger = UpdateSignature::generateKeyPair();
    const QString here = UpdateManifest::thisPlatform();
    const QString mismatch = QStringLiteral("不符");
    const QString unsigned_ = QStringLiteral("签名");

    QTest::newRow("flipped byte") << address << name << flipped << good << qint64(-1) << noLimit << mismatch;
    QTest::newRow("truncated file") << address << name << newProgram.left(newProgram.size() / 2) << good
                                    << qint64(-1) << noLimit << mismatch;
    // The header announces the full size, but only 1000 bytes arrive before the connection closes.
    QTest::newRow("connection cut") << address << name << newProgram.left(1000) << good
                                    << qint64(newProgram.size()) << noLimit << QString();
    // Another file the publisher signed once, served under the manifest of this one.
    QTest::newRow("file swapped under a valid manifest")
        << address << name << oldProgram << good << qint64(-1) << noLimit << mismatch;
    // A well-formed manifest signed with a key the installer does not trust.
    QTest::newRow("wrong key") << address << name << newProgram
                               << manifestOf(newProgram, QStringLiteral("1.5"), here,
                                      QStringLiteral("Marovane"), stranger.secretSeed)
                               << qint64(-1) << noLimit << unsigned_;
    QTest::newRow("missing manifest")
        << address << name << newProgram << QByteArray() << qint64(-1) << noLimit << unsigned_;
    QTest::newRow("truncated manifest")
        << address << name << newProgram << good.left(good.size() - 10) << qint64(-1) << noLimit << unsigned_;
    QTest::newRow("manifest cut before its signature")
        << address << name << newProgram << good.left(good.indexOf("signature=")) << qint64(-1) << noLimit
        << unsigned_;
    // A line inserted among the signed lines makes the signature cover different bytes, so it no
    // longer matches.
    QTest::newRow("line added to a signed manifest")
        << address << name << newProgram << QByteArray(good).replace("size=", "version=99\nsize=")
        << qint64(-1) << noLimit << unsigned_;
    // A line after the signature line is refused as well, so nothing can be added to a signed
    // manifest.
    QTest::newRow("line added after the signature") << address << name << newProgram << good + "version=99\n"
                                                    << qint64(-1) << noLimit << unsigned_;
    // Signed by the publisher, yet not a manifest the updater can act on.
    const auto signLines = [this](const QByteArray &lines) {
        // Signs exactly the given lines and appends the signature line. The signature is valid, so
        // the refusals below must come from the manifest's content.
        return lines
            + "signature=" + UpdateSignature::toHexLine(UpdateSignature::sign(lines, publisher.secretSeed));
    };
    const QByteArray digest = QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256).toHex();
    const QByteArray head = "product=Marovane\nplatform=" + here.toLatin1() + "\n";
    const QString malformed = QStringLiteral("格式不对");
    // Has product, platform, version and digest but no size line.
    QTest::newRow("signed manifest without a size")
        << address << name << newProgram << signLines(head + "version=1.5\nsha256=" + digest + "\n")
        << qint64(-1) << noLimit << malformed;
    QTest::newRow("signed manifest with a version in words")
        << address << name << newProgram
        << signLines(head + "version=1.5 final\nsize=" + QByteArray::number(newProgram.size())
               + "\nsha256=" + digest + "\n")
        << qint64(-1) << noLimit << malformed;
    QTest::newRow("older version") << address << name << newProgram
                                   << manifestOf(newProgram, QStringLiteral("1.3")) << qint64(-1) << noLimit
                                   << QStringLiteral("不比已安装的版本");
    QTest::newRow("same version") << address << name << newProgram
                                  << manifestOf(newProgram, QStringLiteral("1.41")) << qint64(-1) << noLimit
                                  << QStringLiteral("不比已安装的版本");
    // The row expects "1.410" to count as no newer than the installed "1.41". Comparing the parts
    // as integers would rank 410 above 41, so versions are not compared that way here.
    QTest::newRow("same version written longer")
        << address << name << newProgram << manifestOf(newProgram, QStringLiteral("1.410")) << qint64(-1)
        << noLimit << QStringLiteral("不比已安装的版本");
    QTest::newRow("another platform")
        << address << name << newProgram
        << manifestOf(newProgram, QStringLiteral("1.5"),
               here == u"windows-i386" ? QStringLiteral("linux-x86_64") : QStringLiteral("windows-i386"))
        << qint64(-1) << noLimit << QStringLiteral("另一个平台");
    QTest::newRow("another product") << address << name << newProgram
                                     << manifestOf(
                                            newProgram, QStringLiteral("1.5"), here, QStringLiteral("Other"))
                                     << qint64(-1) << noLimit << QStringLiteral("另一个产品");
    // A 64 KiB limit against a 300 KiB file.
    QTest::newRow("over the size limit")
        << address << name << newProgram << good << qint64(-1) << qint64(64 * 1024) << QStringLiteral("大小");
    // The file is longer than the size its manifest names, by four bytes.
    QTest::newRow("file longer than its manifest")
        << address << name << newProgram + "more" << good << qint64(-1) << noLimit << QString();
    QTest::newRow("empty file") << address << name << QByteArray() << good << qint64(-1) << noLimit
                                << QString();
    // A file address and an FTP address are refused outright, however well the manifest is signed.
    QTest::newRow("file address") << QStringLiteral("file:///etc/hostname") << name << newProgram << good
                                  << qint64(-1) << noLimit << QString();
    QTest::newRow("ftp address") << QStringLiteral("ftp://127.0.0.1/Marovane-1.5") << name << newProgram
                                 << good << qint64(-1) << noLimit << QString();
    // Port 1 on the loopback interface, where nothing is expected to listen.
    QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:1/Marovane-1.5") << name
                                     << newProgram << good << qint64(-1) << noLimit << QString();
    QTest::newRow("name with separator") << address << QStringLiteral("sub/") + name << newProgram << good
                                         << qint64(-1) << noLimit << QString();
    QTest::newRow("name leaving the folder") << address << QStringLiteral("../") + name << newProgram << good
                                             << qint64(-1) << noLimit << QString();
    // A plain file name that is not the client's program.
    QTest::newRow("another program's name") << address << QStringLiteral("Other") << newProgram << good
                                            << qint64(-1) << noLimit << QStringLiteral("只更新程序");
}

void TestUpdater::failuresLeaveProgramUntouched()
{
    QFETCH(QString, address);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, manifest);
    QFETCH(qint64, announcedLength);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, reason);

    // A program of the same name in a folder below must stay as it is too.
    QDir(temporary->path()).mkdir(QStringLiteral("sub"));
    QVERIFY(test::writeBytes(temporary->filePath(QStringLiteral("sub/") + programName), oldProgram));
    // Taken after the subfolder exists, so the comparison at the end checks only what the update
    // leaves behind.
    const QStringList before = folderContents(temporary->path());
    server.put(QStringLiteral("/Marovane-1.5"), served, announcedLength);
    // An empty manifest means the path is removed, so the installer receives a 404.
    if (manifest.isEmpty())
        server.remove(QStringLiteral("/Marovane-1.5.manifest"));
    else
        server.put(QStringLiteral("/Marovane-1.5.manifest"), manifest);

    QString message;
    QVERIFY(!runUpdate(
        {QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"), address, fileName},
        &message, sizeLimit));
    QVERIFY2(message.contains(QStringLiteral("原来的程序没有改动")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(test::readBytes(temporary->filePath(programName)), oldProgram);
    QCOMPARE(test::readBytes(temporary->filePath(QStringLiteral("sub/") + programName)), oldProgram);
    QCOMPARE(folderContents(temporary->path()), before);
    QVERIFY(launcher.calls.isEmpty());
    // A manifest that is refused stops the update before the file is fetched.
    if (reason == u"签名" || reason == u"格式不对" || reason.startsWith(u"另一个")
        || reason.startsWith(u"不比"))
        QVERIFY(!server.requested.contains(QStringLiteral("/Marovane-1.5")));
}

void TestUpdater::newVersionThatWillNotStartIsRolledBack()
{
    // The launcher reports that the new version failed to start. That one attempt must be followed
    // by restoring the old program and leaving no backup.
    launcher.result = false;
    QString message;
    QVERIFY(!runUpdate({QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
                           server.url(QStringLiteral("/Marovane-1.5")), programName},
        &message));
    QCOMPARE(launcher.calls.size(), 1);
    QVERIFY2(message.contains(QStringLiteral("原来的程序没有改动")), qPrintable(message));
    QCOMPARE(test::readBytes(temporary->filePath(programName)), oldProgram);
    QCOMPARE(folderContents(temporary->path()), QStringList {programName});
}

void TestUpdater::onlyTheClientsProgramIsReplaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the client's own") << programName << true;
    QTest::newRow("the protocol configuration with the publisher's key")
        << QStringLiteral("protocol.ini") << false;
    QTest::newRow("a publisher's key file") << QStringLiteral("publisher.key") << false;
    QTest::newRow("the updater itself") << QStringLiteral("更新器") << false;
    QTest::newRow("the backup") << backupFileName(programName) << false;
#ifndef Q_OS_WIN
    // This row is not listed on Windows.
    QTest::newRow("the identity's name as it is") << QStringLiteral("Marovane") << false;
#endif
    QTest::newRow("with a folder part") << QStringLiteral("sub/") + programName << false;
    QTest::newRow("in the folder above") << QStringLiteral("../") + programName << false;
    QTest::newRow("the folder above") << QStringLiteral("..") << false;
    QTest::newRow("empty") << QString() << false;
}

// The real updater program, beside the program it is for, files it must never replace and a copy of
// the program in a folder above and one below: only the client's own name is taken, and anything
// else ends the updater with a message and exit code 1 before anything is fetched or written.
void TestUpdater::onlyTheClientsProgramIsReplaced()
{
#ifndef Q_OS_UNIX
    QSKIP("the new version in this test is a shell script");
#endif
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const QDir root(temporary->path());
    QVERIFY(root.mkpath(QStringLiteral("app/sub")) && root.mkpath(QStringLiteral("work")));
    const QDir app(root.filePath(QStringLiteral("app")));
    const QString updater = app.filePath(QStringLiteral("更新器"));
    QVERIFY(QFile::copy(QStringLiteral(MAROVANE_UPDATER_PROGRAM), updater));
    QVERIFY(test::writeBytes(app.filePath(QStringLiteral("protocol.ini")),
        "[Update]\npublisherKey=" + publisher.publicKey.toHex() + "\n"));
    QVERIFY(test::writeBytes(
        app.filePath(QStringLiteral("publisher.key")), UpdateSignature::toHexLine(publisher.secretSeed)));
    for (const QString &path :
        {app.filePath(programName), app.filePath(QStringLiteral("sub/") + programName)})
        QVERIFY(test::writeBytes(path, oldProgram));
    // A new version that simply exits with 0 when run.
    const QByteArray script = "#!/bin/sh\nexit 0\n";
    server.put(QStringLiteral("/Marovane-1.5"), script);
    server.put(QStringLiteral("/Marovane-1.5.manifest"), manifestOf(script));
    // A snapshot of every file under the test root, so a write anywhere, in the folder above or
    // the one below, shows up at the end.
    const QMap<QString, QByteArray> before = filesBelow(root.path());

    QProcess process;
    process.setWorkingDirectory(root.filePath(QStringLiteral("work")));
    // --no-gui makes the updater report on standard error, which the test reads. The remaining
    // five arguments follow the same order as in runUpdate.
    process.start(updater,
        {QStringLiteral("--no-gui"), QStringLiteral("Marovane"), QStringLiteral("1.41"),
            QStringLiteral("1.5"), server.url(QStringLiteral("/Marovane-1.5")), name});
    QSignalSpy finished(&process, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());

    QMap<QString, QByteArray> expected = before;
    if (accepted) {
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        expected.insert(QStringLiteral("app/") + programName, script);
    } else {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains(QStringLiteral("原来的程序没有改动")), qPrintable(errors));
        // Only a plain name reaches the message that names the one program that may be updated;
        // other names are refused before that.
        if (UpdateRequest::isPlainFileName(name))
            QVERIFY2(errors.contains(QStringLiteral("只更新程序“%1”").arg(programName)), qPrintable(errors));
        QVERIFY(server.requested.isEmpty());
    }
    // Whole-tree comparison: for an accepted name only the client's program changes, and for a
    // refused name nothing changes.
    QCOMPARE(filesBelow(root.path()), expected);
}

// What an update killed half-way left: its new version, written under a name of its own, and the old
// program kept as the backup while the new one is in place. The next run removes them, whatever becomes
// of that run, and leaves alone every file that only looks like them.
void TestUpdater::leftoversOfAnEndedRunGoAtTheNextRun()
{
    const QDir dir(temporary->path());
    // Two replacement names with different numbers, 0 among them, and the backup name: all of them
    // are expected to be removed.
    const QStringList ours {replacementFileName(programName, 0x1a2b3c4d), replacementFileName(programName, 0),
        backupFileName(programName)};
    // Lookalikes with the same prefix and suffix but other middle parts, plus leftover names of
    // another file. These must all survive the cleanup.
    QStringList others {u'.' + programName + QStringLiteral(".notes.new"),
        u'.' + programName + QStringLiteral(".123456789.new"),
        u'.' + programName + QStringLiteral(".ABCD.new"),
        replacementFileName(QStringLiteral("protocol.ini"), 0x1a2b), backupFileName(QStringLiteral("other")),
        QStringLiteral("protocol.ini")};
    for (const QString &name : std::as_const(ours) + others)
        QVERIFY(test::writeBytes(dir.filePath(name), "left " + name.toUtf8()));
    // A folder and a link with the names of our files are no files of ours.
    QVERIFY(dir.mkdir(replacementFileName(programName, 0xdead)));
    QVERIFY(
        QFile::link(QStringLiteral("protocol.ini"), dir.filePath(replacementFileName(programName, 0xbeef))));
#ifdef Q_OS_UNIX
    // Handing the file to user 65534 needs the superuser. The resulting file of another user must
    // be left alone even though its name matches.
    if (::geteuid() == 0) { // only the superuser can hand a file to another user
        const QString foreign = dir.filePath(replacementFileName(programName, 0xcafe));
        QVERIFY(test::writeBytes(foreign, "another user's"));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, gid_t(-1)), 0);
        others << replacementFileName(programName, 0xcafe);
    }
#endif
    others << replacementFileName(programName, 0xdead) << replacementFileName(programName, 0xbeef);
    // Without a manifest the run fails; the leftovers must be cleaned up all the same.
    server.remove(QStringLiteral("/Marovane-1.5.manifest")); // this run fails too

    QString message;
    QVERIFY(!runUpdate({QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
                           server.url(QStringLiteral("/Marovane-1.5")), programName},
        &message));
    QVERIFY2(message.contains(QStringLiteral("原来的程序没有改动")), qPrintable(message));
    QCOMPARE(test::readBytes(dir.filePath(programName)), oldProgram);
    others << programName;
    // Sorted to match the name order that folderContents returns.
    std::sort(others.begin(), others.end());
    QCOMPARE(folderContents(dir.path()), others);
    QCOMPARE(test::readBytes(dir.filePath(QStringLiteral("protocol.ini"))), QByteArray("left protocol.ini"));
}

void TestUpdater::backupOfAnEndedRun_data()
{
    QTest::addColumn<QByteArray>("program"); // the file in the program's place; null: none
    QTest::addColumn<bool>("backup"); // the old program kept as the backup
    QTest::addColumn<QByteArray>("programAfter"); // null: none
    QTest::addColumn<bool>("backupAfter");
    const QByteArray none;
    // The new program is whole, so the backup of the old one is removed.
    QTest::newRow("program in place") << newProgram << true << newProgram << false;
    // Windows moves the old program aside before the new one takes its place.
    QTest::newRow("program moved aside") << none << true << oldProgram << false;
    // An empty program does not count as whole, so both the empty file and the backup stay as they
    // are.
    QTest::newRow("program emptied") << QByteArray("") << true << QByteArray("") << true;
    // With neither the program nor a backup, the run stops with the message that the program to
    // update cannot be found.
    QTest::newRow("program gone, no backup") << none << false << none << false;
}

// The backup goes only once the program in place is whole; where there is none it takes the place
// again. The run itself then goes on as always (here it stops at the missing manifest).
void TestUpdater::backupOfAnEndedRun()
{
    QFETCH(QByteArray, program);
    QFETCH(bool, backup);
    QFETCH(QByteArray, programAfter);
    QFETCH(bool, backupAfter);
    const QDir dir(temporary->path());
    const QString target = dir.filePath(programName);
    const QString kept = dir.filePath(backupFileName(programName));
    QVERIFY(QFile::remove(target));
    // A null array means no file is written at all; an empty but non-null one writes an empty
    // file.
    if (!program.isNull())
        QVERIFY(test::writeBytes(target, program));
    if (backup)
        QVERIFY(test::writeBytes(kept, oldProgram));
    server.remove(QStringLiteral("/Marovane-1.5.manifest"));

    QString message;
    QVERIFY(!runUpdate({QStringLiteral("Marovane"), QStringLiteral("1.41"), QStringLiteral("1.5"),
                           server.url(QStringLiteral("/Marovane-1.5")), programName},
        &message));
    QCOMPARE(QFile::exists(target), !programAfter.isNull());
    if (!programAfter.isNull())
        QCOMPARE(test::readBytes(target), programAfter);
    QCOMPARE(QFile::exists(kept), backupAfter);
    if (backupAfter)
        QCOMPARE(test::readBytes(kept), oldProgram);
    if (programAfter.isNull())
        QVERIFY2(message.contains(QStringLiteral("找不到要更新的程序")), qPrintable(message));
}

void TestUpdater::publisherKeyComesFromShippedFile()
{
    const QString config = temporary->filePath(QStringLiteral("protocol.ini"));
    QVERIFY(test::writeBytes(
        config, "[Protocol]\nprotocolKey=k\n[Update]\npublisherKey=" + publisher.publicKey.toHex() + "\n"));
    QCOMPARE(PublisherKey::fromConfigFile(config), publisher.publicKey);
    QCOMPARE(PublisherKey::forExecutableFolder(temporary->path()), publisher.publicKey);
    QVERIFY(
        test::writeBytes(config, "[Update]\npublisherKey=" + publisher.publicKey.toHex().left(63) + "\n"));
    QVERIFY(PublisherKey::fromConfigFile(config).isEmpty());
    // The shipped file itself carries a well-formed key.
    QCOMPARE(
        PublisherKey::fromConfigFile(test::shippedProtocolConfig()).size(), UpdateSignature::publicKeySize);

    // Installed: the file under ../share/marovane. Without a file in either place there is no key,
    // wherever the program was built.
    const QDir root(temporary->path());
    // The installed layout: bin and share/marovane side by side, with the protocol file in the
    // latter.
    QVERIFY(root.mkpath(QStringLiteral("installed/bin"))
        && root.mkpath(QStringLiteral("installed/share/marovane")));
    const QString bin = root.filePath(QStringLiteral("installed/bin"));
    // Before the shared file exists, the bin folder yields no key.
    QVERIFY(PublisherKey::forExecutableFolder(bin).isEmpty());
    QVERIFY(test::writeBytes(root.filePath(QStringLiteral("installed/share/marovane/protocol.ini")),
        "[Update]\npublisherKey=" + publisher.publicKey.toHex() + "\n"));
    QCOMPARE(PublisherKey::forExecutableFolder(bin), publisher.publicKey);
}

void TestUpdater::updaterProgramEndToEnd_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("installs");
    const QString here = UpdateManifest::thisPlatform();
    QTest::newRow("newer, signed by the publisher") << true << QStringLiteral("1.5") << here << true;
    QTest::newRow("signed by someone else") << false << QStringLiteral("1.5") << here << false;
    QTest::newRow("older, signed by the publisher") << true << QStringLiteral("1.2") << here << false;
    QTest::newRow("another platform, signed by the publisher")
        << true << QStringLiteral("1.5") << QStringLiteral("windows-arm64") << false;
}

// The real updater program, copied into the folder as the client would write it, with the protocol
// configuration beside it; the new version is a script that leaves a mark when it runs. The version
// installed is the one the updater was built with.
void TestUpdater::updaterProgramEndToEnd()
{
#ifndef Q_OS_UNIX
    QSKIP("the new version in this test is a shell script");
#endif
    QFETCH(bool, trusted);
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(bool, installs);
    const QString updater = temporary->filePath(QStringLiteral("更新器"));
    QVERIFY(QFile::copy(QStringLiteral(MAROVANE_UPDATER_PROGRAM), updater));
    const UpdateSignature::KeyPair other = UpdateSignature::generateKeyPair();
    // The manifest is always signed with the publisher's seed. Only the key written into
    // protocol.ini decides whether the updater trusts it.
    const QByteArray trustedKey = (trusted ? publisher : other).publicKey;
    QVERIFY(test::writeBytes(temporary->filePath(QStringLiteral("protocol.ini")),
        "[Update]\npublisherKey=" + trustedKey.toHex() + "\n"));
    // The mark lands in the current folder, which the client's start hands on through the updater.
    const QByteArray script = "#!/bin/sh\necho started > started\n";
    QVERIFY(QDir(temporary->path()).mkdir(QStringLiteral("work")));
    const QString mark = temporary->filePath(QStringLiteral("work/started"));
    server.put(QStringLiteral("/Marovane-1.5"), script);
    server.put(QStringLiteral("/Marovane-1.5.manifest"), manifestOf(script, version, platform));

    QProcess process;
    process.setWorkingDirectory(temporary->filePath(QStringLiteral("work")));
    process.start(updater,
        {QStringLiteral("--no-gui"), QStringLiteral("Marovane"), QStringLiteral("1.41"),
            QStringLiteral("1.5"), server.url(QStringLiteral("/Marovane-1.5")), programName});
    QSignalSpy finished(&process, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (installs) {
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        QCOMPARE(test::readBytes(temporary->filePath(programName)), script);
        // The mark is polled for, because the script may still be running after the updater itself
        // has exited.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
    } else {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(errors.contains(QStringLiteral("原来的程序没有改动")), qPrintable(errors));
        QCOMPARE(test::readBytes(temporary->filePath(programName)), oldProgram);
        QVERIFY(!QFile::exists(mark));
    }
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
