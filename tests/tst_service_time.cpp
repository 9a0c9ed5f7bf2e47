// The real client against the real local service, each in its own time zone: the service writes its
// draw times in Asia/Shanghai, the client runs in another zone, and every new draw reaches the window
// within seconds of its publication.

#include "common/Gbk.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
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

} // namespace

class TestServiceTime : public QObject
{
    Q_OBJECT

private slots:
    void newDrawsOnTimeInAnotherZone_data()
    {
        QTest::addColumn<QString>("clientZone");
        QTest::newRow("UTC-3:30") << QStringLiteral("America/St_Johns");
    }
    void newDrawsOnTimeInAnotherZone()
    {
        QFETCH(QString, clientZone);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString serviceFolder = dir.filePath(QStringLiteral("service"));
        const QString clientFolder = dir.filePath(QStringLiteral("client"));
        const QString runtimeFolder = dir.filePath(QStringLiteral("runtime"));
        for (const QString &folder : {serviceFolder, clientFolder, runtimeFolder})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        Program service(QStringLiteral(MAROVANE_SERVICE_PROGRAM),
            {QStringLiteral("--listen"), serviceHost, QStringLiteral("--port"), QStringLiteral("19300"),
                QStringLiteral("--db"), serviceFolder + QStringLiteral("/draws.sqlite"),
                QStringLiteral("--interval"), QStringLiteral("20"), QStringLiteral("--publish-delay"),
                QStringLiteral("2")},
            serviceFolder, {{QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai")}});
        QVERIFY(service.process.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor([&] { return service.process.canReadLine(); }, 20000),
            service.process.readAllStandardError().constData());
        QVERIFY(service.process.readLine().contains("serving"));

        // The client's first address is the service's host; nothing answers its fallback there.
        QFile settings(clientFolder + QStringLiteral("/") + QStringLiteral("配置.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(
            marovane::toGbk(QStringLiteral("[Protocol]\r\nbootstrapHost=%1\r\n").arg(serviceHost)));
        settings.close();
        Program client(QStringLiteral(MAROVANE_CLIENT_PROGRAM), {}, clientFolder,
            {{QStringLiteral("TZ"), clientZone}, {QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder},
                {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("marovane.draws.info=true")}});
        QVERIFY(client.process.waitForStarted(10000));

        // Watch the service's newest issue as the client would, to know when each draw came out.
        QNetworkAccessManager network;
        QHash<QString, qint64> published; // issue -> first seen, ms since the epoch
        QHash<QString, qint64> taken; // issue -> shown by the client
        QElapsedTimer sinceAsked;
        bool asking = false;
        QByteArray clientLog;
        static const QRegularExpression newDraw(QStringLiteral("new draw (\\d+)"));
        const auto step = [&] {
            if (!asking && (!sinceAsked.isValid() || sinceAsked.elapsed() >= 200)) {
                asking = true;
                sinceAsked.start();
                QNetworkReply *reply = network.get(
                    QNetworkRequest(QUrl(QStringLiteral("http://%1:19300/newphase").arg(serviceHost))));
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
                const QRegularExpressionMatch match = newDraw.match(line);
                if (match.hasMatch())
                    taken.insert(match.captured(1), QDateTime::currentMSecsSinceEpoch());
            }
            return taken.size() >= 2 || client.process.state() == QProcess::NotRunning;
        };
        QVERIFY2(QTest::qWaitFor(step, 90000),
            qPrintable(
                QStringLiteral("%1 new draws taken; %2 published").arg(taken.size()).arg(published.size())));
        QCOMPARE(client.process.state(), QProcess::Running);
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
            QVERIFY2(published.contains(it.key()), qPrintable(it.key()));
            const qint64 late = it.value() - published.value(it.key());
            qInfo("draw %s taken %lld ms after it came out", qPrintable(it.key()), late);
            // Polls come 6 s apart once a draw is due; the rest is the round trip and a loaded machine.
            QVERIFY2(late <= 9000, qPrintable(QString::number(late)));
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceTime)
#include "tst_service_time.moc"
