#pragma once

#include "UpdateManifest.h"
#include "UpdateRequest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace marovane {

class ProgramLauncher;

// The working part of the updater, without a window: fetches the release's manifest
// ("<address>.manifest"), checks its signature against the publisher's key, and goes on only for this
// product, this platform and a version newer than the installed one; then downloads the file, which
// must have the manifest's size and SHA-256, and only then puts it in place of the program, keeping
// the old one until the new one has started. On any failure the program beside the updater stays
// exactly as it was and finished() carries a plain-words message. It replaces only the client's own
// program, never one in a folder that is not its user's (a system folder), and first tidies what an
// update ended half-way left beside the program (removeUpdateLeftovers).
class UpdateInstaller final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultSizeLimit = 256 * 1024 * 1024;
    static constexpr int defaultTransferTimeoutMs = 60 * 1000;

    // directory: where the updater and the program to replace live. publicKey: the 32 key bytes.
    UpdateInstaller(QString directory, QByteArray publicKey, QNetworkAccessManager &network,
        ProgramLauncher &launcher, QObject *parent = nullptr);

    void setSizeLimit(qint64 bytes) { sizeLimit = bytes; }
    void setTransferTimeout(int milliseconds) { transferTimeoutMs = milliseconds; }
    // The version of the program in place; by default the one this updater was built with.
    void setInstalledVersion(const QString &version) { installedVersion = version; }

    // Starts the update with the updater's five arguments; the outcome arrives with finished().
    void start(const QStringList &arguments);

    // Where the signed manifest of the file at an address is.
    static QUrl manifestAddress(const QUrl &fileAddress);
    // Where the old program waits while the new one starts.
    static QString backupPath(const QString &programPath);

signals:
    void progress(qint64 received, qint64 total);
    void finished(bool success, const QString &message);

private:
    enum class Stage { Idle, Manifest, File, Done };

    void fetch(const QUrl &url, qint64 limit);
    void onReplyFinished();
    void onDownloadProgress(qint64 received, qint64 total);
    bool acceptManifest(const QByteArray &body, QString *error);
    void installVerified();
    bool install(QString *error);
    void fail(const QString &reason);
    void succeed();

    QString directory;
    QByteArray publicKey;
    QNetworkAccessManager &network;
    ProgramLauncher &launcher;
    qint64 sizeLimit = defaultSizeLimit;
    int transferTimeoutMs = defaultTransferTimeoutMs;
    QString installedVersion;
    QString ownProduct;
    QString ownPlatform;

    Stage stage = Stage::Idle;
    UpdateRequest request;
    QPointer<QNetworkReply> reply;
    qint64 replyLimit = 0;
    bool tooLarge = false;
    bool oldProgramKept = true;
    UpdateManifest manifest;
    QByteArray fileBytes;
};

} // namespace marovane
