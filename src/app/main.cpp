#include "app/Application.h"
#include "app/StartupMarks.h"
#include "ui/ProgramLook.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    marovane::StartupMarks::begin();
    marovane::prepareApplication();
    QApplication app(argc, argv);
    marovane::applyProgramLook();
    marovane::Application client;
    return client.run();
}
