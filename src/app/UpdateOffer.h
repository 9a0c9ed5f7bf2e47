#pragma once

#include "app/Identity.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace marovane {

class MessagePresenter;
class ProgramLauncher;

// The update offer at start-up. When the service announces a newer version the user is asked; an
// accepted update hands over to the updater program, which the client carries inside itself and
// writes beside its executable when it is not there yet.
class UpdateOffer final
{
public:
    // executablePath: the running client; updaterPath: where the updater lives (beside it).
    UpdateOffer(const Identity &identity, QString executablePath, QString updaterPath,
        MessagePresenter &presenter, ProgramLauncher &launcher);

    // A version text as a single-precision number: its leading decimal number, 0 when it has none.
    static float versionValue(const QString &text);
    // Whether the announced version is newer, compared as single-precision numbers, so that 1.5 is
    // newer than 1.41 while 1.410 is not, and an empty or non-numeric text never is.
    static bool isNewerVersion(const QString &announced, const QString &current);
    // Whether an announcement can be offered at all: a version of digits and dots (16 characters at
    // most) and an http or https address.
    static bool isOfferable(const QString &version, const QString &address);
    static QString offerText(const QString &productName, const QString &version);
    // Said instead of the offer where the program cannot be replaced by its user (a system package).
    static QString packageUpdateText(const QString &productName, const QString &version);
    // Whether the user may replace the program in `folder` through the updater: not a system folder,
    // and one whose permissions let the user write it, whoever runs the client (programFolderProblem).
    static bool isUpdatableFolder(const QString &folder);
    // Replaces isUpdatableFolder, for tests.
    void setFolderCheck(std::function<bool(const QString &folder)> check);

    // True to go on with start-up. False to end the process with exit code 0: the offer was declined,
    // or accepted and handed to the updater. closeSplash runs before the question is shown. Where
    // the program's folder is not the user's to write or is a system folder, the new version is only
    // told, with the advice to update through the package manager, and start-up goes on. A coroutine:
    // the question waits for the user while the window handles events.
    QCoro::Task<bool> checkUpdate(QString version, QString address, std::function<void()> closeSplash);

    // The updater's five arguments: product name, current version, new version, download address and
    // the file name of the program to replace, programFileName of the identity's executableName.
    QStringList updaterArguments(const QString &version, const QString &address) const;
    // Writes the updater when no file is at its path, then starts it with the five values as separate
    // arguments. False when it could not be written or started.
    bool launchUpdater(const QStringList &arguments);

private:
    bool writeUpdater();

    Identity identity;
    QString executablePath;
    QString updaterPath;
    MessagePresenter &presenter;
    ProgramLauncher &launcher;
    std::function<bool(const QString &)> folderUpdatable = &UpdateOffer::isUpdatableFolder;
};

} // namespace marovane
