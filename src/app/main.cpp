#include "app/Application.h"
#include "app/SingleInstance.h"
#include "app/StartFolder.h"
#include "app/StartupMarks.h"
#include "ui/ProgramLook.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    marovane::StartupMarks::begin();
    marovane::prepareApplication();
    QApplication app(argc, argv);
    // One copy per user session: a second start shows the running window and ends before it
    // connects anywhere or touches the settings file.
    marovane::SingleInstance instance(marovane::SingleInstance::sessionServerName());
    if (instance.claim() == marovane::SingleInstance::Claim::Other)
        return 0;
    // A start from the desktop menu keeps the settings file in the user's configuration folder.
    marovane::enterStartFolder(QCoreApplication::arguments());
    marovane::applyProgramLook();
    marovane::Application client;
    QObject::connect(
        &instance, &marovane::SingleInstance::showRequested, &app, [&client] { client.bringToFront(); });
    const int code = client.run();
    // A new start (the updater's, say) may take over while this copy is still tearing down.
    instance.release();
    return code;
}
