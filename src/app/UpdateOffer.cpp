#include "UpdateOffer.h"

#include "common/MessagePresenter.h"
#include "common/ProgramFiles.h"
#include "common/ProgramLauncher.h"
#include "common/VersionText.h"
#include "common/WebAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>

// The resource file is made from the updater program at build time; its initialiser must be named
// outside any namespace.
static void initUpdaterResource()
{
    Q_INIT_RESOURCE(updater_program);
}

Q_LOGGING_CATEGORY(lcUpdate, "marovane.update", QtFatalMsg)

namespace marovane {

namespace {

const QString updaterResource = QStringLiteral(":/marovane/updater");

} // namespace

UpdateOffer::UpdateOffer(const Identity &identity, QString executablePath, QString updaterPath,
    MessagePresenter &presenter, ProgramLauncher &launcher)
    : identity(identity)
    , executablePath(std::move(executablePath))
    , updaterPath(std::move(updaterPath))
    , presenter(presenter)
    , launcher(launcher)
{
}

float UpdateOffer::versionValue(const QString &text)
{
    return marovane::versionValue(text);
}

bool UpdateOffer::isNewerVersion(const QString &announced, const QString &current)
{
    return marovane::isNewerVersion(announced, current);
}

bool UpdateOffer::isOfferable(const QString &version, const QString &address)
{
    return isVersionText(version) && isDownloadAddress(QUrl(address, QUrl::StrictMode));
}

QString UpdateOffer::offerText(const QString &productName, const QString &version)
{
    return productName + QStringLiteral("已经更新至") + version + QStringLiteral("\r\n点击确定立即更新");
}

QString UpdateOffer::packageUpdateText(const QString &productName, const QString &version)
{
    return productName + QStringLiteral("已经更新至") + version
        + QStringLiteral("\r\n本程序由软件包管理器安装，请通过软件包管理器更新");
}

bool UpdateOffer::isUpdatableFolder(const QString &folder)
{
    const QString problem = programFolderProblem(folder);
    if (!problem.isEmpty())
        qCInfo(lcUpdate) << "no update through the updater: the program's folder" << folder << problem;
    return problem.isEmpty();
}

void UpdateOffer::setFolderCheck(std::function<bool(const QString &folder)> check)
{
    folderUpdatable = std::move(check);
}

QCoro::Task<bool> UpdateOffer::checkUpdate(
    QString version, QString address, std::function<void()> closeSplash)
{
    if (!isNewerVersion(version, identity.programVersion))
        co_return true;
    // The version is shown to the user and both go to the updater: anything but a plain version and a
    // web address is no offer at all, and start-up goes on.
    if (!isOfferable(version, address)) {
        qCWarning(lcUpdate) << "an announced update with an unusable version or address is ignored";
        co_return true;
    }
    if (closeSplash)
        closeSplash();
    if (!folderUpdatable(QFileInfo(executablePath).absolutePath())) {
        co_await presenter.showMessage(packageUpdateText(identity.productName, version));
        co_return true;
    }
    const bool accepted = co_await presenter.askOkCancel(offerText(identity.productName, version));
    if (!accepted)
        co_return false;
    // The process ends either way; a failed hand-over is said, so that the user does not wait for an
    // update that never comes.
    if (!launchUpdater(updaterArguments(version, address))) {
        qCWarning(lcUpdate) << "the updater could not be written or started";
        co_await presenter.showMessage(
            QStringLiteral("更新器启动失败，未能更新。请确认程序所在文件夹可以写入后重新启动程序。"));
    }
    co_return false;
}

QStringList UpdateOffer::updaterArguments(const QString &version, const QString &address) const
{
    // The program to replace is the client's own file, which the updater finds beside itself.
    return {identity.productName, identity.programVersion, version, address,
        programFileName(identity.executableName)};
}

bool UpdateOffer::launchUpdater(const QStringList &arguments)
{
    if (!QFileInfo::exists(updaterPath) && !writeUpdater())
        return false;
    // The updater keeps the client's current folder, where the settings file lives, and hands it on to
    // the new version.
    return launcher.launch(updaterPath, arguments, QString());
}

bool UpdateOffer::writeUpdater()
{
    initUpdaterResource();
    QFile program(updaterResource);
    if (!program.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = program.readAll();
    // Written whole or not at all: a half-written updater would later be started as it is.
    QSaveFile file(updaterPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcUpdate) << "cannot write the updater:" << file.errorString();
        return false;
    }
    return QFile::setPermissions(updaterPath,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace marovane
