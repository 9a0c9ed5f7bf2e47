// The updater: started by the client with five values (product name, current version, new version,
// download address, program file name); replaces the program beside it with the signed new version.
#include "PublisherKey.h"
#include "UpdateInstaller.h"
#include "UpdaterWindow.h"
#include "common/ProgramLauncher.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>

#include <cstdio>
#include <memory>

using namespace marovane;

int main(int argc, char *argv[])
{
    // "--no-gui" first runs without a window and writes the outcome to standard error.
    const bool gui = !(argc > 1 && qstrcmp(argv[1], "--no-gui") == 0);
    std::unique_ptr<QCoreApplication> app
        = gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!gui)
        arguments.removeFirst();

    const QString folder = QCoreApplication::applicationDirPath();
    const QByteArray key = PublisherKey::forExecutableFolder(folder);
    QNetworkAccessManager network;
    DetachedLauncher launcher;
    UpdateInstaller installer(folder, key, network, launcher);

    const QString productName = arguments.value(0, QStringLiteral("Marovane"));
    std::unique_ptr<UpdaterWindow> window;
    if (gui) {
        window = std::make_unique<UpdaterWindow>(productName, arguments.value(2));
        QObject::connect(&installer, &UpdateInstaller::progress, window.get(), &UpdaterWindow::showProgress);
        window->show();
    }
    QObject::connect(
        &installer, &UpdateInstaller::finished, app.get(), [&](bool success, const QString &message) {
            if (!success) {
                if (window) {
                    QMessageBox box(QMessageBox::Warning, QStringLiteral("%1 更新").arg(productName), message,
                        QMessageBox::Ok, window.get());
                    box.setTextFormat(Qt::PlainText);
                    box.exec();
                } else {
                    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
                }
            }
            QCoreApplication::exit(success ? 0 : 1);
        });
    installer.start(arguments);
    return QCoreApplication::exec();
}
