/*
 * Drives one update as a chain of event-loop steps: `start` checks the arguments, folder and key,
 * then `fetch` downloads the manifest and `onReplyFinished` hands it to `acceptManifest`. If
 * accepted, the same two methods download the file itself, limited to the manifest's exact size,
 * and pass it to `install`. `install` writes the new program beside the old one, swaps the two
 * keeping a backup, starts the new program, and puts the backup back if the start fails. Once
 * `stage` is set to `Done` by `fail` or `succeed`, no later reply is acted on, and `finished` is
 * emitted from one of those two methods.
 */
#include "UpdateInstaller.h"

#include "UpdateSignature.h"
#include "common/ProgramFiles.h"
#include "common/ProgramLauncher.h"
#include "common/Version.h"
#include "common/VersionText.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// With `QtFatalMsg` as the threshold, this category's debug, info and warning messages stay off
// unless logging rules enable them.
Q_LOGGING_CATEGORY(lcUpdater, "marovane.updater", QtFatalMsg)

namespace marovane {

namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString &path)
{
    return QFileInfo(path).filesystemAbsoluteFilePath();
}

QString describe(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

// `QFile::flush` only hands Qt's buffer to the operating system; on Unix, `fsync` also forces the
// bytes onto the disk before the file is renamed into place.
bool flushToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

// Puts replacement in place of target and keeps the old program as backup. On POSIX the rename
// replaces the name in one step, so target always names either the old or the new complete file.
// Windows cannot overwrite a program that may still be running, so the old one is moved aside first.
bool replaceKeepingBackup(
    const QString &target, const QString &replacement, const QString &backup, QString *error)
{
    std::error_code ec;
    // Any backup left from earlier is removed first, so the rename or link below does not fail on
    // an existing name; a missing backup only sets `ec`, which the next call overwrites.
    fs::remove(nativePath(backup), ec);
#ifdef Q_OS_WIN
    fs::rename(nativePath(target), nativePath(backup), ec);
    if (ec) {
        *error = QStringLiteral("无法把原来的程序移到一边：") + describe(ec);
        return false;
    }
    fs::rename(nativePath(replacement), nativePath(target), ec);
    if (ec) {
        *error = QStringLiteral("无法放入新版本：") + describe(ec);
        std::error_code ignored;
        // Puts the old program back under its name, so a failed swap leaves the target as it was.
        fs::rename(nativePath(backup), nativePath(target), ignored);
        return false;
    }
#else
    // A hard link keeps the old program's contents under the backup name without copying them. A
    // copy is the fallback when the link fails, for example on a file system without hard links.
    fs::create_hard_link(nativePath(target), nativePath(backup), ec);
    if (ec) {
        ec.clear();
        fs::copy_file(nativePath(target), nativePath(backup), fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        *error = QStringLiteral("无法保留原来的程序作备份：") + describe(ec);
        return false;
    }
    fs::rename(nativePath(replacement), nativePath(target), ec);
    if (ec) {
        *error = QStringLiteral("无法放入新版本：") + describe(ec);
        std::error_code ignored;
        // The rename failed, so the target is still the old program and the extra backup name is
        // dropped.
        fs::remove(nativePath(backup), ignored);
        return false;
    }
#endif
    return true;
}

// A new file with a unique name in a folder, removed again unless kept.
class NewFile final
{
public:
    NewFile(const QDir &folder, const QString &baseName)
        : folder(folder)
        , baseName(baseName)
    {
    }
    ~NewFile()
    {
        // Only a file this object created is removed, and only while it has not been kept; a file
        // that was never opened is left alone.
        if (opened && !kept) {
            file.close();
            file.remove();
        }
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool open()
    {
        // Each try uses a new random name; `NewOnly` makes the open fail when that name already
        // exists, so an existing file is never overwritten, and it gives up after 16 tries.
        for (int attempt = 0; attempt < 16 && !opened; ++attempt) {
            file.setFileName(
                folder.filePath(replacementFileName(baseName, QRandomGenerator::global()->generate())));
            opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        return opened;
    }
    void keep() { kept = true; }

    QFile file;

private:
    QDir folder;
    QString baseName;
    bool opened = false;
    bool kept = false;
};

} // namespace

UpdateInstaller::UpdateInstaller(QString directory, QByteArray publicKey, QNetworkAccessManager &network,
    ProgramLauncher &launcher, QObject *parent)
    : QObject(parent)
    , directory(std::move(directory))
    , publicKey(std::move(publicKey))
    , network(network)
    , launcher(launcher)
    , installedVersion(QString::fromLatin1(programVersionText))
    , ownProduct(QString::fromLatin1(productNameText))
    , ownPlatform(UpdateManifest::thisPlatform())
{
}

QUrl UpdateInstaller::manifestAddress(const QUrl &fileAddress)
{
    return QUrl(fileAddress.toString(QUrl::FullyEncoded) + QStringLiteral(".manifest"));
}

QString UpdateInstaller::backupPath(const QString &programPath)
{
    const QFileInfo program(programPath);
    return program.dir().filePath(backupFileName(program.fileName()));
}

void UpdateInstaller::start(const QStringList &arguments)
{
    if (stage != Stage::Idle)
        return;
    // Set at once, not in the queued step, so that a second `start` before the step runs returns
    // at the check above.
    stage = Stage::Manifest;
    // The outcome always arrives from the event loop, so a caller waiting for it cannot miss it.
    QMetaObject::invokeMethod(
        this,
        [this, arguments] {
            QString error;
            const std::optional<UpdateRequest> parsed = UpdateRequest::fromArguments(arguments, &error);
            if (!parsed) {
                fail(error);
                return;
            }
            request = *parsed;
            // A non-empty text names the problem; it goes only to the log, while the user gets the
            // fixed message below.
            const QString folderProblem = programFolderProblem(directory);
            if (!folderProblem.isEmpty()) {
                qCWarning(lcUpdater) << "the program's folder" << directory << folderProblem;
                fail(QStringLiteral(
                    "程序所在的文件夹不是本用户可以改动的（系统文件夹或软件包管理器安装的位置），"
                    "请通过软件包管理器更新。"));
                return;
            }
            // What an update ended half-way left here goes before this one writes anything.
            for (const QString &done : removeUpdateLeftovers(directory, request.executableName))
                qCInfo(lcUpdater) << "left by an earlier update:" << done;
            // The key is checked after leftovers are removed, so even an updater without a usable
            // key tidies the folder.
            if (publicKey.size() != UpdateSignature::publicKeySize || !UpdateSignature::ready()) {
                fail(QStringLiteral("没有可用的发布者公钥，无法核对更新文件。"));
                return;
            }
            if (!QFileInfo(QDir(directory).filePath(request.executableName)).isFile()) {
                fail(QStringLiteral("在更新器所在的文件夹里找不到要更新的程序“%1”。")
                         .arg(request.executableName));
                return;
            }
            stage = Stage::Manifest;
            // The manifest is limited to `UpdateManifest::sizeLimit`; the file's own limit is only
            // known once the manifest is accepted.
            fetch(manifestAddress(request.address), UpdateManifest::sizeLimit);
        },
        Qt::QueuedConnection);
}

void UpdateInstaller::fetch(const QUrl &url, qint64 limit)
{
    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(transferTimeoutMs);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The limit and the flag are per reply, so they are reset for each download;
    // `onDownloadProgress` and `onReplyFinished` read them.
    replyLimit = limit;
    tooLarge = false;
    reply = network.get(networkRequest);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateInstaller::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &UpdateInstaller::onReplyFinished);
}

void UpdateInstaller::onDownloadProgress(qint64 received, qint64 total)
{
    // `total` is -1 when the server gives no length, which never exceeds the limit. For the file
    // stage the limit is the manifest's size: with `size=1000`, a reported total of 1001 aborts at
    // once.
    if (received > replyLimit || total > replyLimit) {
        tooLarge = true;
        reply->abort();
        return;
    }
    if (stage == Stage::File)
        emit progress(received, total);
}

void UpdateInstaller::onReplyFinished()
{
    QNetworkReply *done = reply;
    done->deleteLater();
    reply = nullptr;
    // `fail` aborts the running reply, which still delivers `finished`; this return keeps that
    // late call from acting again.
    if (stage == Stage::Done)
        return;
    const bool fileStage = stage == Stage::File;
    const QString tooLargeText = fileStage ? QStringLiteral("更新文件超过了允许的大小，已停止下载。")
                                           : QStringLiteral("更新说明太大，不是发布者的更新说明。");
    // An abort from `onDownloadProgress` also shows up as a network error, so the size reason is
    // checked first to report the real cause.
    if (tooLarge) {
        fail(tooLargeText);
        return;
    }
    if (done->error() != QNetworkReply::NoError) {
        qCDebug(lcUpdater) << "download failed" << done->url() << done->error();
        fail(fileStage ? QStringLiteral("下载更新文件失败：") + done->errorString()
                       : QStringLiteral("取不到发布者签名的更新说明，不能确认文件来自发布者：")
                    + done->errorString());
        return;
    }
    const QByteArray body = done->readAll();
    // Checked again on the whole body, since a server may send more bytes than it announced before
    // the last progress report.
    if (body.size() > replyLimit) {
        fail(tooLargeText);
        return;
    }
    if (!fileStage) {
        QString error;
        if (!acceptManifest(body, &error)) {
            fail(error);
            return;
        }
        stage = Stage::File;
        // The file is downloaded only after the manifest passed every check, and its limit is the
        // exact size the publisher signed.
        fetch(request.address, manifest.size);
        return;
    }
    if (!manifest.describes(body)) {
        fail(QStringLiteral(
            "下载到的更新文件与发布者签名的说明不符（大小或校验值不对）：它可能已损坏或被调换。"));
        return;
    }
    fileBytes = body;
    installVerified();
}

bool UpdateInstaller::acceptManifest(const QByteArray &body, QString *error)
{
    const std::optional<UpdateManifest> read = UpdateManifest::read(body, publicKey, error);
    if (!read)
        return false;
    if (read->product != ownProduct) {
        *error
            = QStringLiteral("更新文件属于另一个产品“%1”，不能用来更新 %2。").arg(read->product, ownProduct);
        return false;
    }
    if (read->platform != ownPlatform) {
        *error
            = QStringLiteral("更新文件是给另一个平台（%1）的，本机是 %2。").arg(read->platform, ownPlatform);
        return false;
    }
    // No rollback: a build the publisher once signed cannot come back as the announced new version.
    if (!isNewerVersion(read->version, installedVersion)) {
        *error = QStringLiteral("更新文件的版本 %1 不比已安装的版本 %2 新，不会安装旧的或相同的版本。")
                     .arg(read->version, installedVersion);
        return false;
    }
    // Refused before downloading, since a manifest size above this limit would lead to a download
    // that is stopped anyway.
    if (read->size > sizeLimit) {
        *error = QStringLiteral("更新文件超过了允许的大小，已停止下载。");
        return false;
    }
    manifest = *read;
    return true;
}

void UpdateInstaller::installVerified()
{
    QString error;
    if (!install(&error)) {
        fail(error);
        return;
    }
    succeed();
}

bool UpdateInstaller::install(QString *error)
{
    const QDir dir(directory);
    const QString target = dir.filePath(request.executableName);
    // Read before the swap so the new program gets the old one's permissions plus owner read,
    // write and execute.
    const QFile::Permissions oldPermissions = QFileInfo(target).permissions();

    // Written beside the program, so that the final rename stays on one file system.
    NewFile replacement(dir, request.executableName);
    if (!replacement.open()) {
        *error = QStringLiteral("无法在程序所在的文件夹里写入新版本：") + replacement.file.errorString();
        return false;
    }
    if (replacement.file.write(fileBytes) != fileBytes.size() || !flushToDisk(replacement.file)) {
        *error = QStringLiteral("写入新版本失败（磁盘可能已满）：") + replacement.file.errorString();
        return false;
    }
    // Closed before anything runs it: a program still open for writing cannot be started.
    replacement.file.close();
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    if (!replacement.file.setPermissions(oldPermissions | runnable)) {
        *error = QStringLiteral("无法让新版本可以运行：") + replacement.file.errorString();
        return false;
    }

    const QString backup = backupPath(target);
    // On failure, `replacement` is not kept, so its destructor removes the written file.
    if (!replaceKeepingBackup(target, replacement.file.fileName(), backup, error))
        return false;
    // After the rename, the temporary name no longer exists, so keeping it stops the destructor
    // from trying to remove it.
    replacement.keep();

    // Started in the updater's current folder, which is the one the client ran in.
    if (!launcher.launch(target, {}, QString())) {
        std::error_code ec;
        // The backup is renamed over the new program, so the target is the old program again.
        fs::rename(nativePath(backup), nativePath(target), ec);
        if (ec) {
            // The old program now exists only under the backup name, so `fail` no longer adds that
            // it was left unchanged.
            oldProgramKept = false;
            *error = QStringLiteral("新版本无法启动，也无法换回原来的程序；原来的程序保存在“%1”。")
                         .arg(QDir::toNativeSeparators(backup));
        } else {
            *error = QStringLiteral("新版本无法启动，已换回原来的程序。");
        }
        return false;
    }
    // Only reached after the new program has started; the backup is no longer needed.
    QFile::remove(backup);
    return true;
}

void UpdateInstaller::fail(const QString &reason)
{
    stage = Stage::Done;
    // An aborted reply still calls `onReplyFinished`, which returns early because `stage` is
    // already `Done`.
    if (reply)
        reply->abort();
    fileBytes.clear();
    emit finished(false, oldProgramKept ? reason + QStringLiteral("\n原来的程序没有改动。") : reason);
}

void UpdateInstaller::succeed()
{
    stage = Stage::Done;
    fileBytes.clear();
    emit finished(true, QStringLiteral("已更新到 %1 %2。").arg(ownProduct, manifest.version));
}

} // namespace marovane
