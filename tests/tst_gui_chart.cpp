// The service's page in the client's narrow web view: the chart's labels keep a readable size.
#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "PlanService.h"
#include "ui/MainWindow.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

using namespace marovane;

namespace {

// The displayed height of each text of the chart's section (the first one of the page), as the size of the
// font that would show it unscaled: the height of its text box divided by that of a 100 px sample of the same
// font. Any scaling of the chart (a picture drawn wide and shrunk into the view) shows in it. -1 while the
// chart is not there yet.
const QString measureScript = QStringLiteral(R"((function() {
  const chart = document.querySelector('section');
  if (!chart || document.readyState !== 'complete') return -1;
  const sample = document.createElement('span');
  sample.style.cssText = 'font-size:100px;position:absolute;left:0;top:0';
  sample.textContent = '0平';
  chart.appendChild(sample);
  const range = document.createRange();
  range.selectNodeContents(sample);
  const perPixel = range.getBoundingClientRect().height / 100;
  sample.remove();
  let smallest = 1e9, count = 0;
  const walker = document.createTreeWalker(chart, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    range.selectNodeContents(node);
    smallest = Math.min(smallest, range.getBoundingClientRect().height / perPixel);
    ++count;
  }
  return count ? smallest : -1;
})())");

} // namespace

class TstGuiChart : public QObject
{
    Q_OBJECT

private slots:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void labelsReadableInClient()
    {
        QTemporaryDir serviceDir;
        QTemporaryDir workDir;
        TestSeams seams(QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20);
        QRandomGenerator random(11);
        const ServiceOptions options = localServiceOptions(serviceDir);
        PlanService service(options, seams.clock, random);
        QVERIFY(service.start());
        Application app(seams.environment(workDir.path(), service.baseUrl()));
        QVERIFY(QCoro::waitFor(app.start()));
        QWebEngineView *view = app.mainWindow()->webView();
        QVERIFY(view->width() < 300); // the narrow view this is about

        std::optional<double> smallest;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                smallest.reset();
                view->page()->runJavaScript(
                    measureScript, [&](const QVariant &value) { smallest = value.toDouble(); });
                return QTest::qWaitFor([&] { return smallest.has_value(); }, 5000) && *smallest > 0;
            }(),
            30000);
        QVERIFY2(*smallest >= 11.0, qPrintable(QString::number(*smallest)));
    }
};

MAROVANE_GUI_TEST_MAIN(TstGuiChart)
#include "tst_gui_chart.moc"
