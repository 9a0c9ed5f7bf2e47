// The yardstick of the start-up benchmark: a bare Qt WebEngine window of the client's size that
// shows one page, and nothing else. It writes the same two marks as the client on stderr,
// "window shown" when the window is first exposed and "page loaded" when the page has loaded, so
// that bench_startup times both programs alike from outside.
//
//   bare_webengine URL

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>

#include <cstdio>

namespace {

QElapsedTimer sinceMain;

void mark(const char *what)
{
    std::fprintf(stderr, "bare: %s after %lld ms\n", what, static_cast<long long>(sinceMain.elapsed()));
}

// Notes the first time the window is exposed on the screen.
class ExposeWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            mark("window shown");
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    sinceMain.start();
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_webengine URL\n");
        return 2;
    }
    // What every Qt WebEngine widgets program sets before its application object, and the
    // client's choice of scene graph (software, as long as QT_QUICK_BACKEND does not say
    // otherwise), so that both windows are drawn alike.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);

    QWebEngineView view;
    view.resize(1049, 667); // the client's main window
    QObject::connect(&view, &QWebEngineView::loadFinished, &view,
        [](bool ok) { mark(ok ? "page loaded" : "page failed"); });
    view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.winId(); // creates the native window so its first expose can be watched
    ExposeWatch watch;
    view.windowHandle()->installEventFilter(&watch);
    view.show();
    return QApplication::exec();
}
