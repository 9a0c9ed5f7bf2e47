// The client against the real local service, driven through the controls' design names.
#include "FakeHttpServer.h"
#include "ServiceWindowRig.h"

#include "service/NetworkTransport.h"
#include "ui/BalloonTip.h"
#include "ui/DialogPresenter.h"
#include "ui/MainWindow.h"
#include "ui/SplashPanel.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineView>

#include <memory>
#include <optional>

using namespace marovane;

namespace {

const QString deadAddress = QStringLiteral("http://127.0.0.1:1/");

// Refuses every POST from the `refuseFrom`-th on (counted from 1) and passes the rest on.
class RefusingTransport final : public HttpTransport
{
public:
    explicit RefusingTransport(int refuseFrom)
        : refuseFrom(refuseFrom)
    {
    }
    QCoro::Task<QByteArray> post(QString url, QByteArray body) override
    {
        if (++posts >= refuseFrom)
            co_return QByteArray();
        const QByteArray answer = co_await real.post(url, body);
        co_return answer;
    }
    QCoro::Task<QByteArray> readUrl(QString url) override { return real.readUrl(url); }
    void close() override { real.close(); }

private:
    NetworkTransport real;
    int refuseFrom;
    int posts = 0;
};

// Passes every call on, or, once `divertTo` is set, sends it there instead.
class DivertingTransport final : public HttpTransport
{
public:
    QCoro::Task<QByteArray> post(QString url, QByteArray body) override
    {
        return real.post(divertTo.isEmpty() ? url : divertTo, body);
    }
    QCoro::Task<QByteArray> readUrl(QString url) override
    {
        return real.readUrl(divertTo.isEmpty() ? url : divertTo);
    }
    void close() override { real.close(); }

    QString divertTo;

private:
    NetworkTransport real;
};

// The local service and the client, read through the controls' design names.
struct Rig : test::ServiceWindowRig
{
    QTreeWidget *list() const { return control<QTreeWidget>("超级列表框_历史开奖"); }
    QString countdown() const { return control<QLabel>("透明标签_开奖时间")->text(); }
    void click(const char *name) const { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
};

// The issue spans of the plan lines ("A→B期" or "A期"), as (first, last).
QList<QPair<qint64, qint64>> planSpans(const QString &planText)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^(\d+)(?:→(\d+))?期 )"), QRegularExpression::MultilineOption);
    QList<QPair<qint64, qint64>> spans;
    for (auto it = line.globalMatch(planText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qint64 first = match.captured(1).toLongLong();
        spans.append({first, match.captured(2).isEmpty() ? first : match.captured(2).toLongLong()});
    }
    return spans;
}

} // namespace

class TestGuiStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }

    // The service's words (its error messages, the issue, the numbers, an announced version) reach
    // labels and message boxes, which would render markup: every one of them shows plain text.
    void serviceWordsShownAsText()
    {
        const QString hostile
            = QStringLiteral("<img src=\"file:///etc/passwd\"><a href=\"http://evil.example\">1.5</a>");
        RecordingOpener opener;
        MainWindow window(opener);
        SplashPanel splash(QStringLiteral("Marovane"), [] {});
        for (QWidget *surface : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&splash)}) {
            const QList<QLabel *> labels = surface->findChildren<QLabel *>();
            QVERIFY(!labels.isEmpty());
            for (const QLabel *label : labels)
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }

        DialogPresenter presenter(QStringLiteral("Marovane"));
        QStringList shown; // the text of each box, when it was plain text
        const auto readAndClose = [&shown] {
            (void)QTest::qWaitFor(
                [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); });
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown << (box->textFormat() == Qt::PlainText ? box->text() : QStringLiteral("rich text"));
                box->reject();
            }
        };
        QTimer::singleShot(0, readAndClose);
        QCoro::waitFor(presenter.showMessage(hostile));
        QTimer::singleShot(0, readAndClose);
        QVERIFY(!QCoro::waitFor(presenter.askOkCancel(hostile)));
        QCOMPARE(shown, (QStringList {hostile, hostile}));
    }

    // A message box waits without a loop of its own; one still open when its owner goes is closed as
    // Cancel, and its caller goes on at once.
    void openBoxClosedWithItsOwner()
    {
        DialogPresenter presenter(QStringLiteral("Marovane"));
        QCoro::Task<bool> asking = presenter.askOkCancel(QStringLiteral("更新？"));
        QVERIFY(
            QTest::qWaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }));
        QVERIFY(!asking.isReady());
        presenter.closeAll();
        QVERIFY(asking.isReady());
        QVERIFY(!QCoro::waitFor(asking));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Start-up against the service: the first address answers, or only the fallback does.
    void startupSequence_data()
    {
        QTest::addColumn<bool>("firstAnswers");
        QTest::newRow("first address") << true;
        QTest::newRow("fallback") << false;
    }
    void startupSequence()
    {
        QFETCH(bool, firstAnswers);
        Rig rig;
        QVERIFY(rig.startService());
        QTcpServer unused; // stands at the second address, which must not be tried
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        const QString second = QStringLiteral("http://127.0.0.1:%1/").arg(unused.serverPort());
        Application &app = firstAnswers
            ? rig.makeClient(rig.serviceUrl(QStringLiteral("/appinit.php")), second)
            : rig.makeClient(deadAddress, rig.serviceUrl(QStringLiteral("/")));
        QVERIFY(QCoro::waitFor(app.start()));
        QVERIFY(!unused.hasPendingConnections());
        QVERIFY(rig.presenter.texts.isEmpty());

        MainWindow *window = rig.window();
        QVERIFY(window->isVisible());
        QVERIFY(app.windowReady());
        QVERIFY(!app.splashWindow().isOpen());
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovane"));
        QCOMPARE(rig.control<QLabel>("透明标签_窗口标题")->text(), QStringLiteral("Marovane"));
        QCOMPARE(window->geometry().size(), QSize(1049, 667));

        const StoredDraw newest = *rig.service->schedule().latest();
        QCOMPARE(rig.control<QLabel>("透明标签_当前期号")->text(),
            QStringLiteral("当前期号：%1").arg(newest.issue));
        const QStringList places = newest.numbers.split(u',');
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(rig.control<QLabel>(("透明标签_开奖" + QByteArray::number(k)).constData())->text(),
                places[k - 1]);

        QTreeWidget *list = rig.list();
        QCOMPARE(list->columnCount(), 2);
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("开奖期号"));
        QCOMPARE(list->topLevelItemCount(), 50);
        QCOMPARE(list->topLevelItem(0)->text(0), QString::number(newest.issue));
        QCOMPARE(list->topLevelItem(0)->text(1), newest.numbers);
        QCOMPARE(list->topLevelItem(49)->text(0), QString::number(newest.issue - 49));

        const QString plan = rig.planText();
        QVERIFY(plan.contains(QRegularExpression(
            QStringLiteral("\n\n当前计划统计：总计\\d+期，中\\d+期，挂\\d+期，中奖率为[0-9.]+%\n"))));
        QVERIFY(plan.endsWith(QStringLiteral("彩票有风险，投注需谨慎！")));
        QVERIFY(!planSpans(plan).isEmpty());

        auto *timer = rig.control<QTimer>("时钟_剩余开奖时间");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        QCOMPARE(rig.control<QComboBox>("组合框_公式期数")->currentText(), QStringLiteral("3"));
        QCOMPARE(app.formulaPeriodCount(), 3);
        QCOMPARE(window->webView()->url(), QUrl(app.session().startup().advert1));
        QVERIFY(!QFile::exists(rig.settingsPath())); // nothing written at start-up
    }

    // The draw falls due, the service keeps the old issue for a moment, then publishes the new
    // one: "正在开奖……" with polls 6 seconds apart, then the new draw everywhere and the
    // countdown again.
    void newDrawAfterWaiting()
    {
        Rig rig;
        QVERIFY(rig.start());
        const StoredDraw before = *rig.service->schedule().latest();
        const StoredDraw next = rig.service->schedule().upcoming();
        rig.act();
        QCOMPARE(rig.countdown(), QStringLiteral("00：40"));

        rig.clock.seconds = next.scheduledAt + 1;
        rig.act();
        QCOMPARE(rig.countdown(), QStringLiteral("正在开奖……"));
        QCOMPARE(rig.app->session().watcher().lastPollTime(), next.scheduledAt + 1);
        rig.clock.seconds = next.scheduledAt + 4;
        rig.act();
        QCOMPARE(rig.app->session().watcher().lastPollTime(), next.scheduledAt + 1); // 6 seconds apart
        QCOMPARE(rig.countdown(), QStringLiteral("正在开奖……"));
        QCOMPARE(rig.list()->topLevelItemCount(), 50);
        QCOMPARE(rig.control<QLabel>("透明标签_当前期号")->text(),
            QStringLiteral("当前期号：%1").arg(before.issue));

        QSignalSpy planWritten(
            rig.control<QPlainTextEdit>("编辑框_计划")->document(), &QTextDocument::contentsChanged);
        rig.clock.seconds = next.scheduledAt + 7; // published by now
        rig.act();
        const StoredDraw arrived = *rig.service->schedule().latest();
        QCOMPARE(arrived.issue, before.issue + 1);
        QCOMPARE(rig.control<QLabel>("透明标签_当前期号")->text(),
            QStringLiteral("当前期号：%1").arg(arrived.issue));
        QCOMPARE(rig.control<QLabel>("透明标签_开奖10")->text(), arrived.numbers.section(u',', 9, 9));
        QCOMPARE(rig.list()->topLevelItemCount(), 51);
        QCOMPARE(rig.list()->topLevelItem(0)->text(0), QString::number(arrived.issue));
        QCOMPARE(rig.list()->topLevelItem(1)->text(0), QString::number(before.issue));
        QCOMPARE(rig.app->session().history().size(), 51);
        QVERIFY(planWritten.count() > 0);
        // The plan saw the new draw (how its text reads depends on the forecast's outcome).
        const PlanEntry &plan = rig.app->session().engine().entryAt(1);
        QVERIFY(std::any_of(plan.records.cbegin(), plan.records.cend(), [&](const ForecastRecord &record) {
            return record.checkedIssue == QString::number(arrived.issue);
        }));
        QVERIFY(rig.planText().startsWith(
            rig.app->session().engine().planTextAt(1).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));

        rig.act();
        QCOMPARE(rig.countdown(), QStringLiteral("00：53"));
    }

    // An updater left beside the executable by an earlier update is deleted when the program
    // starts, before any window.
    void leftoverUpdaterRemoved()
    {
        Rig rig;
        const QString updater = rig.workDir.filePath(QStringLiteral("更新器"));
        QVERIFY(test::writeBytes(updater, QByteArray()));
        Application &app = rig.makeClient(deadAddress, deadAddress);
        QCOMPARE(app.updaterPath(), updater);
        QVERIFY(!QFile::exists(updater));
        QVERIFY(!app.mainWindow());
    }

    void noService()
    {
        Rig rig;
        Application &app = rig.makeClient(deadAddress, deadAddress);
        QCOMPARE(app.run(), 0);
        QCOMPARE(rig.presenter.texts,
            QStringList {QStringLiteral("初始化连接服务器失败！：服务器访问失败! 错误代码：9999")});
        QVERIFY(!app.mainWindow());
        QVERIFY(!app.splashWindow().isOpen());
    }

    // Closing the main window while a poll waits for the service ends the run at once: the poll ends
    // without an answer while the session is still there, and nothing is shown.
    void closeWindowDuringPoll()
    {
        Rig rig;
        QVERIFY(rig.startService());
        test::FakeHttpServer silent;
        silent.mode = test::FakeHttpServer::Mode::Silent;
        DivertingTransport transport;
        Application &app
            = rig.makeClient(rig.serviceUrl(QStringLiteral("/appinit.php")), deadAddress, &transport);
        bool closedDuringPoll = false;
        QElapsedTimer sinceClose;
        QTimer script;
        script.setInterval(20);
        connect(&script, &QTimer::timeout, this, [&] {
            MainWindow *window = app.mainWindow();
            if (!window || !window->isVisible())
                return;
            if (transport.divertTo.isEmpty()) {
                transport.divertTo = silent.url(QStringLiteral("/"));
                rig.clock.seconds = rig.service->schedule().upcoming().scheduledAt + 7;
                for (int i = 0; i < 3; ++i)
                    app.session().ticker().tick();
                return;
            }
            if (!silent.requests.isEmpty() && app.session().watcher().pollBusy()) {
                script.stop();
                closedDuringPoll = true;
                sinceClose.start();
                window->close(); // as the user would
            }
        });
        script.start();
        QCOMPARE(app.run(), 0);
        QVERIFY(closedDuringPoll);
        // Ended, not waited out: the transport would give the silent service seconds.
        QVERIFY2(sinceClose.elapsed() < 2000, qPrintable(QString::number(sinceClose.elapsed())));
        QVERIFY(!app.session().watcher().pollBusy());
        QVERIFY(rig.presenter.texts.isEmpty());
    }

    void recentDrawsRefused()
    {
        Rig rig;
        QVERIFY(rig.startService());
        // init and newestdraw take two POSTs each; the fifth is the key exchange of select_draw.
        RefusingTransport transport(5);
        Application &app
            = rig.makeClient(rig.serviceUrl(QStringLiteral("/appinit.php")), deadAddress, &transport);
        QCOMPARE(app.run(), 0);
        QCOMPARE(rig.presenter.texts,
            QStringList(
                {QStringLiteral("查询最近开奖数据失败！获取最新开奖数据失败!服务器访问失败! 错误代码：9999"),
                    QStringLiteral("获取网络开奖数据失败！")}));
        QVERIFY(!app.mainWindow());
    }

    // What a settings file holds decides the combo box at start-up; the file is not rewritten.
    void storedPeriodCount_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        const QByteArray head
            = "; kept\r\n[Other]\r\n" + toGbk(QStringLiteral("公式期数")) + "=1\r\n[Marovane]\r\n";
        const QByteArray key = toGbk(QStringLiteral("公式期数"));
        QTest::newRow("no file") << QByteArray() << QStringLiteral("3");
        QTest::newRow("1") << head + key + "=1\r\n" << QStringLiteral("1");
        QTest::newRow("2 with blanks") << head + key + " = 2 \r\n" << QStringLiteral("2");
        QTest::newRow("0") << head + key + "=0\r\n" << QStringLiteral("3");
        QTest::newRow("7") << head + key + "=7\r\n" << QStringLiteral("3");
        QTest::newRow("-1") << head + key + "=-1\r\n" << QStringLiteral("3");
        QTest::newRow("text") << head + key + "=abc\r\n" << QStringLiteral("3");
        QTest::newRow("empty") << head + key + "=\r\n" << QStringLiteral("3");
        QTest::newRow("other section only") << head << QStringLiteral("3");
    }
    void storedPeriodCount()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        Rig rig;
        if (!content.isEmpty())
            QVERIFY(test::writeBytes(rig.settingsPath(), content));
        // No service: the combo box is read while the failure message is up.
        Application &app = rig.makeClient(deadAddress, deadAddress);
        QString comboText;
        rig.presenter.onMessage = [&](const QString &) {
            comboText = test::designControl<QComboBox>(app.mainWindow(), "组合框_公式期数")->currentText();
        };
        QVERIFY(!QCoro::waitFor(app.start()));
        QCOMPARE(comboText, shown);
        QCOMPARE(app.formulaPeriodCount(), shown.toInt());
        QCOMPARE(test::readBytes(rig.settingsPath()), content);
    }

    // Switching writes the count and rebuilds the plan; the same count writes nothing.
    void periodSwitch()
    {
        Rig rig;
        QVERIFY(rig.start());
        auto *combo = rig.control<QComboBox>("组合框_公式期数");
        combo->setCurrentIndex(1);
        rig.click("超级按钮_期数切换");
        QCOMPARE(rig.app->formulaPeriodCount(), 2);
        const QByteArray written = test::readBytes(rig.settingsPath());
        QCOMPARE(written, "[Marovane]\r\n" + toGbk(QStringLiteral("公式期数")) + "=2\r\n");
        const auto spans = planSpans(rig.planText());
        QVERIFY(spans.size() > 10);
        for (const auto &span : spans)
            QCOMPARE(span.second - span.first, 1);

        const QString plan = rig.planText();
        QVERIFY(QFile::remove(rig.settingsPath()));
        rig.click("超级按钮_期数切换");
        QVERIFY(!QFile::exists(rig.settingsPath()));
        QCOMPARE(rig.planText(), plan);

        combo->setCurrentIndex(0);
        rig.click("超级按钮_期数切换");
        QCOMPARE(test::readBytes(rig.settingsPath()),
            "[Marovane]\r\n" + toGbk(QStringLiteral("公式期数")) + "=1\r\n");
        for (const auto &span : planSpans(rig.planText()))
            QCOMPARE(span.second, span.first);
        QVERIFY(rig.presenter.texts.isEmpty());
    }

    void clearAndRefetch()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.control<QPlainTextEdit>("编辑框_计划")->setPlainText(QString());
        rig.click("超级按钮_清理计划");
        QCOMPARE(rig.presenter.texts, QStringList {QStringLiteral("清理成功！计划已经重新获取。")});
        QVERIFY(rig.planText().contains(QStringLiteral("当前计划统计：总计")));
        QCOMPARE(rig.app->formulaPeriodCount(), 3);
        for (const auto &span : planSpans(rig.planText()))
            QVERIFY(span.second - span.first <= 2);
    }

    // Copy puts the plan text on the clipboard, also an empty one, and shows the balloon at the
    // middle of the copy button's top edge.
    void copyPlan_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("plan") << false;
        QTest::newRow("empty plan") << true;
    }
    void copyPlan()
    {
        QFETCH(bool, empty);
        Rig rig;
        QVERIFY(rig.start());
        auto *box = rig.control<QPlainTextEdit>("编辑框_计划");
        if (empty)
            box->setPlainText(QString());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        rig.window()->move(100, 80);
        rig.click("超级按钮_复制");
        QCOMPARE(QGuiApplication::clipboard()->text(), box->toPlainText());
        auto *balloon = rig.control<BalloonTip>("气球提示框1");
        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->text(), QStringLiteral("已复制到剪辑版"));
        const QPoint origin = rig.window()->geometry().topLeft();
        QCOMPARE(balloon->tipPoint(), origin + QPoint(451 + 57 / 2, 622));
    }

    // The plan box: typing, deleting and pasting change nothing; cut copies; no context menu.
    void planBoxKeys()
    {
        Rig rig;
        QVERIFY(rig.start());
        auto *box = rig.control<QPlainTextEdit>("编辑框_计划");
        const QString plan = box->toPlainText();
        box->setFocus();
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        const QString selected = cursor.selectedText();

        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(box, QStringLiteral("abc 12"));
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
            QTest::keyClick(box, key);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(box->toPlainText(), plan);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));

        box->setTextCursor(cursor);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), plan);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);

        QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);

        QCOMPARE(box->contextMenuPolicy(), Qt::NoContextMenu);
        QTest::mouseClick(box->viewport(), Qt::RightButton, {}, QPoint(40, 40));
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(box->toPlainText(), plan);
    }

    // The view writes the draw display: the caption, then place k of the numbers to label k, and
    // history rows newest on top. Parts after the tenth are dropped, and so are characters beyond
    // what a control can show; markup is shown as text.
    void mainView_data()
    {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QStringList>("places");
        const QStringList ten = QStringLiteral("03,01,10,02,05,04,09,06,08,07").split(u',');
        const QStringList empty(7);
        const QString huge(1000000, u'7');
        QTest::newRow("ten") << QStringLiteral("20260101001") << ten.join(u',') << ten;
        QTest::newRow("eleven") << QStringLiteral("1") << ten.join(u',') + QStringLiteral(",11") << ten;
        QTest::newRow("three") << QStringLiteral("2") << QStringLiteral("01,02,03")
                               << QStringList {QStringLiteral("01"), QStringLiteral("02"),
                                      QStringLiteral("03")}
                + empty;
        QTest::newRow("huge") << huge << huge + QStringLiteral(",02,03")
                              << QStringList {huge.left(100), QStringLiteral("02"), QStringLiteral("03")}
                + empty;
        QTest::newRow("markup") << QStringLiteral("<b>3</b>") << QStringLiteral("<i>1</i>,2,3")
                                << QStringList {QStringLiteral("<i>1</i>"), QStringLiteral("2"),
                                       QStringLiteral("3")}
                + empty;
    }
    void mainView()
    {
        QFETCH(QString, issue);
        QFETCH(QString, numbers);
        QFETCH(QStringList, places);
        RecordingOpener opener;
        MainWindow window(opener);
        MainView view;
        view.attach(&window);
        const QString caption = QStringLiteral("当前期号：") + issue;
        view.showDraw(caption, numbers);
        QLabel *issueLabel = test::designControl<QLabel>(&window, "透明标签_当前期号");
        QCOMPARE(issueLabel->text(), caption.left(100));
        QCOMPARE(issueLabel->textFormat(), Qt::PlainText);
        for (int k = 1; k <= 10; ++k) {
            auto *label
                = test::designControl<QLabel>(&window, ("透明标签_开奖" + QByteArray::number(k)).constData());
            QCOMPARE(label->text(), places[k - 1]);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }

        view.addHistoryRow(QStringLiteral("A"), QStringLiteral("01"));
        view.addHistoryRow(issue, numbers);
        QTreeWidget *list = window.historyList();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), issue.left(100));
        QCOMPARE(list->topLevelItem(0)->text(1), numbers.left(100));
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("A"));
    }

    // The picture buttons: minimise, and close, which tells the application to end its loop.
    void pictureButtons()
    {
        Rig rig;
        QVERIFY(rig.start());
        QSignalSpy closed(rig.window(), &MainWindow::closed);
        rig.click("图形按钮1");
        QCOMPARE(closed.count(), 1);
        QVERIFY(!rig.window()->isVisible());
        QCOMPARE(rig.control<QPushButton>("图形按钮2")->geometry(), QRect(993, 0, 28, 33));
    }
};

MAROVANE_GUI_TEST_MAIN(TestGuiStartup)
#include "tst_gui_startup.moc"
