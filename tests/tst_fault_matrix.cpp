// The client against services that fail in every way a network can: at start-up (both addresses)
// and in the poll while the window runs. Every case ends within its time limits with the words
// the user is meant to see, and the window keeps serving events meanwhile.
#include "FakeHttpServer.h"
#include "GuiTestSupport.h"
#include "ServerTestSupport.h"

#include "DrawSchedule.h"
#include "PlanService.h"
#include "service/NetworkTransport.h"
#include "service/ProtocolCipher.h"
#include "service/ProtocolConfig.h"
#include "ui/MainWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace marovane;
using marovane::test::deadPort;

namespace {

// Short versions of the real limits, so that a stalled case ends in seconds. The drip of one byte
// a second keeps the transfer time-out from firing; only the deadline ends it.
const TransportLimits testLimits {1500, 3000, 4 * 1024 * 1024};
constexpr int testConnectBudgetMs = 4000;

enum class Fault {
    Refused,
    Silent,
    Drip,
    ClosedMidBody,
    ClosedNoReply,
    StatusJson,
    StatusHtml,
    RedirectToDeadAddress,
    Garbage,
    HugeBody,
    WrongKey,
};

// Whether the fault keeps a call waiting until a time limit ends it.
bool stalls(Fault fault)
{
    return fault == Fault::Silent || fault == Fault::Drip;
}

// A service on 127.0.0.1 that fails in one chosen way on every request; it counts the requests
// it has read in full.
class FaultServer final
{
public:
    FaultServer(Fault fault, int status)
        : fault(fault)
        , status(status)
    {
        http.handle = [this](QTcpSocket *socket, const QByteArray &request) {
            ++requests;
            respond(socket, test::requestBody(request));
        };
    }

    QString url(const QString &path) const
    {
        return fault == Fault::Refused ? QStringLiteral("http://127.0.0.1:%1%2").arg(deadPort()).arg(path)
                                       : http.url(path);
    }

    int requests = 0;

private:
    static QByteArray response(int code, const QByteArray &body, const QByteArray &type)
    {
        return "HTTP/1.1 " + QByteArray::number(code) + " Fault\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void respond(QTcpSocket *socket, const QByteArray &body)
    {
        switch (fault) {
        case Fault::Refused:
        case Fault::Silent:
            break;
        case Fault::Drip: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{");
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(1000);
            break;
        }
        case Fault::ClosedMidBody:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"errcode\":");
            socket->disconnectFromHost();
            break;
        case Fault::ClosedNoReply:
            socket->disconnectFromHost();
            break;
        case Fault::StatusJson:
            socket->write(
                response(status, "{\"errcode\":\"7\",\"msg\":\"维护中\",\"data\":\"\"}", "application/json"));
            break;
        case Fault::StatusHtml:
            socket->write(response(status, "<html><body><h1>Error</h1></body></html>", "text/html"));
            break;
        case Fault::RedirectToDeadAddress:
            socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(deadPort())
                + "/appinit.php\r\nContent-Length: 0\r\n\r\n");
            break;
        case Fault::Garbage:
            socket->write("\x16\x03\x01 garbage \xff\xfe\r\n\r\n");
            socket->disconnectFromHost();
            break;
        case Fault::HugeBody:
            socket->write(response(200, QByteArray(5 * 1024 * 1024, ' '), "application/json"));
            break;
        case Fault::WrongKey: {
            // A service with another protocol key: its call key and its data do not decipher.
            const ProtocolCipher wrong(QByteArrayLiteral("another-key-0123"), 7919);
            const QString data = body.startsWith("DATA=GETRAND?")
                ? wrong.encipherCallKey(QByteArrayLiteral("k3y0f4n0th3rs3rv"))
                : wrong.encipherData(QStringLiteral("{\"data\":\"x\"}"), 0);
            socket->write(
                response(200, "{\"errcode\":\"0\",\"msg\":\"ok\",\"data\":\"" + data.toLatin1() + "\"}",
                    "application/json"));
            break;
        }
        }
    }

    Fault fault;
    int status;
    test::FakeHttpServer http;
};

// Sends every call either where the client means it to go or, while `faultUrl` is set, to the
// failing service, through the real transport.
class DivertingTransport final : public HttpTransport
{
public:
    QCoro::Task<QByteArray> post(QString url, QByteArray body) override
    {
        return real.post(faultUrl.isEmpty() ? url : faultUrl, body);
    }
    QCoro::Task<QByteArray> readUrl(QString url) override
    {
        return real.readUrl(faultUrl.isEmpty() ? url : faultUrl);
    }
    void setDeadline(QDeadlineTimer deadline) override { real.setDeadline(deadline); }
    void close() override { real.close(); }

    NetworkTransport real {testLimits};
    QString faultUrl;
};

// The lines of the draws' diagnostics.
QStringList drawLog;
QtMessageHandler previousHandler = nullptr;

void recordDrawLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "marovane.draws")
        drawLog << text;
    else if (previousHandler)
        previousHandler(type, context, text);
}

// The local service and a client started against it once for all poll cases.
struct Rig
{
    QTemporaryDir serviceDir;
    QTemporaryDir workDir;
    TestSeams seams {QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20};
    QRandomGenerator random {20261213};
    DivertingTransport transport;
    std::unique_ptr<PlanService> service;
    std::unique_ptr<Application> app;

    bool start()
    {
        const ServiceOptions options = localServiceOptions(serviceDir);
        service = std::make_unique<PlanService>(options, seams.clock, random);
        if (!service->start())
            return false;
        AppEnvironment env = seams.environment(workDir.path());
        env.transport = &transport;
        env.bootstrapUrl = service->baseUrl() + QStringLiteral("/appinit.php");
        env.fallbackUrl = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());
        app = std::make_unique<Application>(env);
        return QCoro::waitFor(app->start());
    }

    template<typename T>
    T *control(const char *name, std::source_location where = std::source_location::current()) const
    {
        return test::designControl<T>(app->mainWindow(), name, where);
    }
    QString planText() const { return control<QPlainTextEdit>("编辑框_计划")->toPlainText(); }
    QString countdown() const { return control<QLabel>("透明标签_开奖时间")->text(); }
    int rows() const { return control<QTreeWidget>("超级列表框_历史开奖")->topLevelItemCount(); }
    QString topIssue() const { return control<QTreeWidget>("超级列表框_历史开奖")->topLevelItem(0)->text(0); }
    // The plan text as the engine has it: what the box must show after any action.
    bool planConsistent() const
    {
        return planText().startsWith(
            app->session().engine().planTextAt(1).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    void act() const { QVERIFY(actOnce(*app)); }
};

// The rows shared by both tables: every fault, with the HTTP statuses in two body kinds.
void addFaultRows(const std::function<void(const char *, Fault, int)> &row)
{
    row("refused", Fault::Refused, 0);
    row("accepts, never answers", Fault::Silent, 0);
    row("one byte per second", Fault::Drip, 0);
    row("closed mid-body", Fault::ClosedMidBody, 0);
    row("closed without a reply", Fault::ClosedNoReply, 0);
    for (const int status : {400, 404, 407, 500, 503}) {
        row(qPrintable(QStringLiteral("%1 with a JSON error").arg(status)), Fault::StatusJson, status);
        row(qPrintable(QStringLiteral("%1 with an HTML page").arg(status)), Fault::StatusHtml, status);
    }
    row("302 to a dead address", Fault::RedirectToDeadAddress, 0);
    row("garbage", Fault::Garbage, 0);
    row("5 MiB body", Fault::HugeBody, 0);
    row("enciphered with a wrong key", Fault::WrongKey, 0);
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

    std::unique_ptr<Rig> rig; // the poll cases share one running client

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("marovane.draws.info=true"));
        previousHandler = qInstallMessageHandler(recordDrawLog);
    }

    void cleanupTestCase()
    {
        rig.reset();
        qInstallMessageHandler(previousHandler);
    }

    void startup_data()
    {
        QTest::addColumn<int>("faultNumber");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString lead = QStringLiteral("初始化连接服务器失败！：");
        addFaultRows([&](const char *name, Fault fault, int status) {
            QString reason = QStringLiteral("服务器访问失败! 错误代码：9999");
            if (fault == Fault::StatusJson)
                reason = QStringLiteral("维护中 错误代码：7");
            else if (fault == Fault::StatusHtml)
                reason = QStringLiteral("服务器访问错误! 错误代码：9999");
            else if (fault == Fault::WrongKey)
                reason = QStringLiteral("服务器访问错误!2 错误代码：9999");
            QTest::newRow(name) << int(fault) << status << lead + reason;
        });
    }

    // Both addresses fail alike: the message comes within the connection budget, window events
    // run all along, and a service that answers at all gets its ten attempts at each address.
    void startup()
    {
        QFETCH(int, faultNumber);
        const auto fault = Fault(faultNumber);
        QFETCH(int, status);
        QFETCH(QString, message);
        FaultServer first(fault, status);
        FaultServer fallback(fault, status);
        QTemporaryDir folder;
        TestSeams seams(QDateTime::currentSecsSinceEpoch());
        NetworkTransport transport(testLimits);
        AppEnvironment env = seams.environment(folder.path());
        env.transport = &transport;
        env.bootstrapUrl = first.url(QStringLiteral("/appinit.php"));
        env.fallbackUrl = fallback.url(QStringLiteral("/"));
        env.connectBudgetMs = testConnectBudgetMs;

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(100);
        QElapsedTimer elapsed;
        elapsed.start();
        Application app(env);
        QCOMPARE(app.run(), 0);
        const qint64 took = elapsed.elapsed();

        QCOMPARE(seams.presenter.messages, QStringList {message});
        QVERIFY(!app.mainWindow());
        QVERIFY2(
            took < testConnectBudgetMs + testLimits.deadlineMs + 3000, qPrintable(QString::number(took)));
        if (stalls(fault)) {
            QVERIFY2(took >= testConnectBudgetMs - 500, qPrintable(QString::number(took)));
            QVERIFY(ticks >= 10);
        } else if (fault != Fault::Refused && fault != Fault::ClosedNoReply && fault != Fault::ClosedMidBody
            && fault != Fault::Garbage) {
            // (A connection closed without a whole answer may be tried again by Qt itself.)
            // One key exchange per attempt, two when it yields a key; none repeated by the transport.
            const int perAttempt = fault == Fault::WrongKey ? 2 : 1;
            QCOMPARE(first.requests, ServiceClient::initAttempts * perAttempt);
            QCOMPARE(fallback.requests, ServiceClient::initAttempts * perAttempt);
        }
    }

    // A first address that never answers uses up only its half of the budget: the fallback still
    // gets its turn and start-up goes on.
    void stalledFirstAddress()
    {
        FaultServer first(Fault::Silent, 0);
        QTemporaryDir serviceDir;
        QTemporaryDir folder;
        TestSeams seams(QDateTime::currentSecsSinceEpoch() / 60 * 60 + 20);
        QRandomGenerator random(7);
        ServiceOptions options;
        options.port = 0;
        options.databaseFile = serviceDir.filePath(QStringLiteral("draws.sqlite"));
        options.protocolConfigFile = test::shippedProtocolConfig();
        PlanService service(options, seams.clock, random);
        QVERIFY(service.start());
        NetworkTransport transport(testLimits);
        AppEnvironment env = seams.environment(folder.path());
        env.transport = &transport;
        env.bootstrapUrl = first.url(QStringLiteral("/appinit.php"));
        env.fallbackUrl = service.baseUrl() + QStringLiteral("/");
        env.connectBudgetMs = testConnectBudgetMs;
        Application app(env);
        QVERIFY(QCoro::waitFor(app.start()));
        QCOMPARE(seams.presenter.messages, QStringList());
        QVERIFY(first.requests > 0);
        QCOMPARE(app.session().history().size(), 50);
    }

    void poll_data()
    {
        QTest::addColumn<int>("faultNumber");
        QTest::addColumn<int>("status");
        addFaultRows(
            [](const char *name, Fault fault, int status) { QTest::newRow(name) << int(fault) << status; });
    }

    // The draw falls due while the service fails: the label keeps "正在开奖……", nothing reaches
    // the history or the plan, no message box opens, the failure is logged; during a stalled poll
    // the timer fires and 复制 and 切换 work. Once the service is back, the next poll brings the draw.
    void poll()
    {
        QFETCH(int, faultNumber);
        const auto fault = Fault(faultNumber);
        QFETCH(int, status);
        if (!rig) {
            rig = std::make_unique<Rig>();
            QVERIFY(rig->start());
        }
        test::TestClock &clock = rig->seams.clock;
        FaultServer failing(fault, status);
        const StoredDraw next = rig->service->schedule().upcoming();
        const int rowsBefore = rig->rows();
        const QString issueBefore = rig->topIssue();
        const QStringList messagesBefore = rig->seams.presenter.messages;

        rig->transport.faultUrl = failing.url(QStringLiteral("/"));
        // Due and already published by the service, and six seconds after any earlier poll.
        clock.seconds = qMax(next.scheduledAt + 7, clock.seconds + DrawWatcher::pollSpacing);
        drawLog.clear();

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(100);
        QString copied;
        bool switched = false;
        const qint32 periodBefore = rig->app->formulaPeriodCount();
        const qint32 periodChosen = periodBefore == 3 ? 2 : 3;
        if (stalls(fault)) {
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            QTimer::singleShot(300, this, [&] {
                QTest::mouseClick(rig->control<QPushButton>("超级按钮_复制"), Qt::LeftButton);
                copied = QGuiApplication::clipboard()->text();
                QVERIFY(copied == rig->planText());
                rig->control<QComboBox>("组合框_公式期数")->setCurrentText(QString::number(periodChosen));
                QTest::mouseClick(rig->control<QPushButton>("超级按钮_期数切换"), Qt::LeftButton);
                switched = true;
            });
        }
        QElapsedTimer elapsed;
        elapsed.start();
        rig->act();
        const qint64 took = elapsed.elapsed();
        timer.stop();

        QCOMPARE(rig->countdown(), QStringLiteral("正在开奖……"));
        QCOMPARE(rig->rows(), rowsBefore);
        QCOMPARE(rig->topIssue(), issueBefore);
        QCOMPARE(rig->app->session().history().size(), rowsBefore);
        QVERIFY(rig->planConsistent());
        QCOMPARE(rig->seams.presenter.messages, messagesBefore);
        QVERIFY2(drawLog.filter(QStringLiteral("poll:")).size() >= 1, qPrintable(drawLog.join(u'\n')));
        // Two exchanges at most (the newest issue, then the key exchange of the newest draw).
        QVERIFY2(took < 2 * testLimits.deadlineMs + 3000, qPrintable(QString::number(took)));
        if (stalls(fault)) {
            QVERIFY(ticks >= 5);
            QVERIFY(switched);
            QVERIFY(!copied.isEmpty());
            QCOMPARE(rig->app->formulaPeriodCount(), periodChosen);
        }

        // The service is back: six seconds later the draw arrives, once.
        rig->transport.faultUrl.clear();
        clock.seconds += DrawWatcher::pollSpacing;
        rig->act();
        QCOMPARE(rig->rows(), rowsBefore + 1);
        QCOMPARE(rig->topIssue(), QString::number(next.issue));
        QCOMPARE(rig->app->session().history().size(), rowsBefore + 1);
        QVERIFY(rig->planConsistent());
        rig->act();
        QVERIFY(rig->countdown() != QStringLiteral("正在开奖……"));
    }
};

MAROVANE_GUI_TEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
