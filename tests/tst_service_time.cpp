// The real client against the real local service, each in its own time zone and on its own clock:
// the service writes its draw times in Asia/Shanghai, the client runs in another zone, the service's
// clock may run apart from the machine's or date one answer a day back, and every new draw reaches
// the window within seconds of its publication.

#include "common/Gbk.h"
#include "common/HttpDate.h"

#include "TestHost.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loopback address of its own, so that the client's first address (port 19300) is this service.
const QString serviceHost = QStringLiteral("127.0.0.93");

// A program started with its own environment, killed when the test is done with it.
struct Program
{
    Program(const QString &path, const QStringList &arguments, const QString &folder,
        const QList<QPair<QString, QString>> &settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : settings)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.start(path, arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
};

// Stands between the client and the service on the client's first address and passes every byte on,
// but for the Date of one answer to a service call or a newest-issue read when asked: a stale
// answer, as a caching proxy might give, a day back.
class StaleDateProxy : public QObject
{
public:
    StaleDateProxy(const QString &host, quint16 listenPort, quint16 servicePort)
        : host(host)
        , servicePort(servicePort)
    {
        QVERIFY(server.listen(QHostAddress(host), listenPort));
        connect(&server, &QTcpServer::newConnection, this, &StaleDateProxy::accept);
    }

    bool staleNext = false;
    int staled = 0;

private:
    void accept()
    {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            client->setParent(this);
            auto *service = new QTcpSocket(this);
            auto *calling = new bool(false); // the connection's last request is not for the page
            connect(client, &QObject::destroyed, service, [calling] { delete calling; });
            service->connectToHost(host, servicePort);
            connect(client, &QTcpSocket::readyRead, service, [client, service, calling] {
                const QByteArray bytes = client->readAll();
                if (bytes.startsWith("POST ") || bytes.startsWith("GET /newphase"))
                    *calling = true;
                else if (bytes.startsWith("GET "))
                    *calling = false;
                service->write(bytes);
            });
            connect(service, &QTcpSocket::readyRead, client, [this, client, service, calling] {
                QByteArray bytes = service->readAll();
                const qsizetype at = bytes.indexOf("\r\nDate: ");
                if (staleNext && *calling && at >= 0) {
                    const qsizetype from = at + 8;
                    const std::optional<qint64> date = marovane::parseHttpDate(bytes.mid(from, 29));
                    if (date) {
                        bytes.replace(from, 29, marovane::formatHttpDate(*date - 86400));
                        staleNext = false;
                        ++staled;
                    }
                }
                client->write(bytes);
            });
            connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
            connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(service, &QTcpSocket::disconnected, service, &QObject::deleteLater);
        }
    }

    QTcpServer server;
    QString host;
    quint16 servicePort;
};

} // namespace

class TestServiceTime : public QObject
{
    Q_OBJECT

private slots:
    void newDrawsOnTimeInAnotherZone_data()
    {
        QTest::addColumn<QString>("clientZone");
        QTest::addColumn<int>("clockOffset"); // the service's clock ahead of the machine's, seconds
        QTest::addColumn<bool>("staleOnce"); // one answer after the first new draw dated a day back
        QTest::newRow("client at UTC-3:30") << QStringLiteral("America/St_Johns") << 0 << false;
        // Less than the spacing of draws plus a minute: a client that counted on the machine's clock
        // would take each draw 45 s late.
        QTest::newRow("service's clock 45 s ahead") << QStringLiteral("Europe/Berlin") << 45 << false;
        QTest::newRow("one answer a day back") << QStringLiteral("Asia/Shanghai") << 0 << true;
    }
    void newDrawsOnTimeInAnotherZone()
    {
        QFETCH(QString, clientZone);
        QFETCH(int, clockOffset);
        QFETCH(bool, staleOnce);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString serviceFolder = dir.filePath(QStringLiteral("service"));
        const QString clientFolder = dir.filePath(QStringLiteral("client"));
        const QString runtimeFolder = dir.filePath(QStringLiteral("runtime"));
        for (const QString &folder : {serviceFolder, clientFolder, runtimeFolder})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The service announces the proxy's address, so that every call passes it.
        Program service(QStringLiteral(MAROVANE_SERVICE_PROGRAM),
            {QStringLiteral("--listen"), serviceHost, QStringLiteral("--port"), QStringLiteral("0"),
                QStringLiteral("--public-url"), QStringLiteral("http://%1:19300").arg(serviceHost),
                QStringLiteral("--clock-offset"), QString::number(clockOffset), QStringLiteral("--db"),
                serviceFolder + QStringLiteral("/draws.sqlite"), QStringLiteral("--interval"),
                QStringLiteral("20"), QStringLiteral("--publish-delay"), QStringLiteral("2")},
            serviceFolder, {{QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai")}});
        QVERIFY(service.process.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor([&] { return service.process.canReadLine(); }, 20000),
            service.process.readAllStandardError().constData());
        const QString serving = QString::fromUtf8(service.process.readLine());
        static const QRegularExpression onPort(QStringLiteral("serving .* on port (\\d+)"));
        const QRegularExpressionMatch port = onPort.match(serving);
        QVERIFY2(port.hasMatch(), qPrintable(serving));
        StaleDateProxy proxy(serviceHost, 19300, quint16(port.captured(1).toUInt()));

        // The client's first address is the service's host; nothing answers its fallback there.
        QFile settings(clientFolder + QStringLiteral("/") + QStringLiteral("配置.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(
            marovane::toGbk(QStringLiteral("[Protocol]\r\nbootstrapHost=%1\r\n").arg(serviceHost)));
        settings.close();
        Program client(QStringLiteral(MAROVANE_CLIENT_PROGRAM), {}, clientFolder,
            {{QStringLiteral("TZ"), clientZone}, {QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder},
                {QStringLiteral("QT_LOGGING_RULES"),
                    QStringLiteral("marovane.draws.info=true\nmarovane.startup.info=true")}});
        QVERIFY(client.process.waitForStarted(10000));

        // Watch the service's newest issue as the client would, to know when each draw came out;
        // straight from the service, past the proxy.
        QNetworkAccessManager network;
        QHash<QString, qint64> published; // issue -> first seen, ms since the epoch
        QHash<QString, qint64> taken; // issue -> shown by the client
        QElapsedTimer sinceAsked;
        bool asking = false;
        QByteArray clientLog;
        QStringList lastLines; // the client's last log lines, told when the test fails
        static const QRegularExpression newDraw(QStringLiteral("new draw (\\d+)"));
        const auto step = [&] {
            if (!asking && (!sinceAsked.isValid() || sinceAsked.elapsed() >= 200)) {
                asking = true;
                sinceAsked.start();
                QNetworkReply *reply = network.get(QNetworkRequest(
                    QUrl(QStringLiteral("http://%1:%2/newphase").arg(serviceHost, port.captured(1)))));
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                    const QString issue = QString::fromLatin1(reply->readAll()).trimmed();
                    if (!issue.isEmpty() && !published.contains(issue))
                        published.insert(issue, QDateTime::currentMSecsSinceEpoch());
                    reply->deleteLater();
                    asking = false;
                });
            }
            clientLog += client.process.readAllStandardError();
            qsizetype end;
            while ((end = clientLog.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(clientLog.left(end));
                clientLog.remove(0, end + 1);
                lastLines.append(line);
                if (lastLines.size() > 12)
                    lastLines.removeFirst();
                const QRegularExpressionMatch match = newDraw.match(line);
                if (match.hasMatch())
                    taken.insert(match.captured(1), QDateTime::currentMSecsSinceEpoch());
            }
            if (staleOnce && taken.size() == 1 && proxy.staled == 0)
                proxy.staleNext = true;
            return taken.size() >= 3 || client.process.state() == QProcess::NotRunning;
        };
        QVERIFY2(QTest::qWaitFor(step, 120000),
            qPrintable(QStringLiteral("%1 new draws taken; %2 published; the client last wrote:\n%3")
                           .arg(taken.size())
                           .arg(published.size())
                           .arg(lastLines.join(u'\n'))));
        QVERIFY2(client.process.state() == QProcess::Running,
            qPrintable(
                QStringLiteral("the client ended (%1); it last wrote:\n").arg(client.process.exitCode())
                + lastLines.join(u'\n')));
        QCOMPARE(proxy.staled, staleOnce ? 1 : 0);
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
            QVERIFY2(published.contains(it.key()), qPrintable(it.key()));
            const qint64 late = it.value() - published.value(it.key());
            qInfo("draw %s taken %lld ms after it came out", qPrintable(it.key()), late);
            // Polls come 6 s apart once a draw is due; the rest is the round trip and a loaded machine.
            QVERIFY2(late <= 9000, qPrintable(QString::number(late)));
        }
    }
};

int main(int argc, char *argv[])
{
    // The client this test starts must not reach the desktop's own session bus.
    marovane::test::usePrivateSessionBus(argv);
    QCoreApplication app(argc, argv);
    TestServiceTime test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_service_time.moc"
