#include "ProgramLook.h"

#include "common/Version.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QQuickWindow>

namespace marovane {

void prepareApplication()
{
    // Qt WebEngine shares its OpenGL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The service's page is light. Drawn by the software scene graph, the HTML view does not turn
    // the whole window into an OpenGL surface, so the countdown's repaint each second stays a
    // small copy instead of a composition of the window (ten times the idle cost where OpenGL
    // is emulated, as on virtual displays). A user's own QT_QUICK_BACKEND still wins.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void applyProgramLook()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Marovane"));
    QCoreApplication::setApplicationName(QStringLiteral("Marovane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(programVersionText));
    // The program ends when its main window closes, not when the last window of any kind does
    // (start-up shows message boxes before the main window exists).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPixelSize(13);
    QApplication::setFont(font);
}

} // namespace marovane
