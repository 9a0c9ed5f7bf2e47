// marovane-plan --service: the draw history taken from a plan service over HTTP.

#include "FakeHttpServer.h"
#include "ToolRun.h"
#include "service/ProtocolCipher.h"
#include "service/RequestEnvelope.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace marovane;
using namespace marovane::test;

namespace {

// Starts the built plan tool, whose path the MAROVANE_PLAN_TOOL build macro supplies, with the
// given arguments and collects its exit code, stdout and stderr.
Run runTool(const QStringList &arguments)
{
    return runProgram(QStringLiteral(MAROVANE_PLAN_TOOL), arguments);
}

// The plan service as its protocol describes it, serving the records of a history file.
class FixtureService
{
public:
    explicit FixtureService(const QString &historyFile)
    {
        // History lines are stored with any carriage return removed, so a file with CRLF endings
        // yields the same records as one with LF endings; blank lines are skipped.
        records = QString::fromUtf8(test::readBytes(historyFile)).split(u'\n', Qt::SkipEmptyParts);
        for (QString &record : records)
            record.remove(u'\r');
        // The handler captures this, so every request is answered from this object's records and
        // its list of pending call keys.
        http.answer = [this](const QByteArray &request) { return httpResponse(answer(request).toUtf8()); };
    }

    QString bootstrapUrl() const { return http.url(QStringLiteral("/appinit.php")); }

private:
    // Dispatch depends only on the request body, so the bootstrap URL and the /data.php draw URL
    // are answered alike. A key-exchange body gets a fresh call key, enciphered with the protocol
    // key; any other body is hex after the data prefix. The matching call key is taken out of the
    // list, so each key opens exactly one request, and a reused or unknown one gets errcode 1.
    QString answer(const QByteArray &request)
    {
        const QString body = QString::fromLatin1(requestBody(request));
        if (body.startsWith(QLatin1String(ProtocolCipher::keyExchangePrefix))) {
            callKeys.append(ProtocolCipher::makeCallKey());
            return replyText("0", "", cipher.encipherCallKey(callKeys.last()));
        }
        const QString hex = body.mid(int(strlen(ProtocolCipher::dataPrefix)));
        const qsizetype key = cipher.findCallKey(hex, callKeys);
        if (key < 0)
            return replyText("1", "密钥无效", "");
        const auto envelope = RequestEnvelope::fromText(*cipher.decipherRequest(hex, callKeys.takeAt(key)));
        if (envelope->funname == u"init") {
            const QString document
                = orderedObjectText({{"drawurl", http.url("/data.php")}, {"newphase", ""}});
            return replyText("0", "", cipher.encipherData(document, envelope->rand));
        }
        if (envelope->funname == u"select_draw" && envelope->param.size() == 2) {
            // The second parameter is the number of records wanted: 2 yields the first two history
            // lines, and a count beyond the file yields every line. This reply's data is sent
            // without enciphering.
            const QStringList wanted = records.mid(0, envelope->param.at(1).toInt());
            return replyText("0", "", orderedObjectText({{"data", wanted.join(QStringLiteral("\r\n"))}}));
        }
        return replyText("2", "未知调用", "");
    }

    // Same key and reply factor that the shipped protocol configuration is checked to hold.
    const ProtocolCipher cipher {"27ab1903k64qz5r88mt2213", 7919};
    QStringList records;
    // Call keys handed out by key exchange and not yet used by a request.
    QList<QByteArray> callKeys;
    FakeHttpServer http;
};

} // namespace

class TstPlanToolService : public QObject
{
    Q_OBJECT

private slots:
    // Both runs get identical plan arguments, so any difference in stdout can only come from where
    // the history was read. The non-empty check stops two empty outputs from passing as equal.
    void sameOutputAsTheFile()
    {
        const QString history = fixture("plan-history-50.txt");
        FixtureService service(history);
        const QStringList common {"--plan", "前5独胆", "--periods", "2", "--uptime", "987654"};
        const Run fromService = runTool(common + QStringList {"--service", service.bootstrapUrl()});
        QCOMPARE(fromService.err, QByteArray());
        QCOMPARE(fromService.exitCode, 0);
        const Run fromFile = runTool(common + QStringList {history});
        QCOMPARE(fromFile.exitCode, 0);
        QVERIFY(!fromService.out.isEmpty());
        QCOMPARE(fromService.out, fromFile.out);
    }

    // Nothing listens on the dead port, so initialisation fails: exit code 2, no stdout, and the
    // error code 9999 on stderr.
    void deadAddress()
    {
        const Run run = runTool({"--plan", "前5独胆", "--service",
            QStringLiteral("http://127.0.0.1:%1/appinit.php").arg(deadPort())});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(
            QString::fromUtf8(run.err), QString("初始化连接服务器失败！：服务器访问失败! 错误代码：9999\n"));
    }

    // Giving a history file and --service together is refused with exit code 2 and an error that
    // names --service.
    void fileAndServiceTogether()
    {
        const Run run = runTool(
            {"--plan", "前5独胆", "--service", "http://127.0.0.1:1/", fixture("plan-history-50.txt")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("--service"));
    }
};

QTEST_GUILESS_MAIN(TstPlanToolService)
#include "tst_plan_tool_service.moc"
