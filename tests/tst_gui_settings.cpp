// The settings file: GBK INI text, read and written without touching any other line, and only when it
// is the user's own plain file of at most 1 MB.
#include "TestFiles.h"
#include "WindowControls.h"
#include "app/SettingsFile.h"
#include "app/StartFolder.h"
#include "common/Gbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace marovane;
using marovane::test::readBytes;
using marovane::test::writeBytes;

namespace {

const QString key = QStringLiteral("公式期数");

QByteArray gbk(const char *utf8)
{
    return toGbk(QString::fromUtf8(utf8));
}

// The command line of the shipped desktop entry, as the menu starts the client.
QStringList menuCommandLine()
{
    QFile entry(QStringLiteral(MAROVANE_DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).trimmed().split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

// Turns the start-up log on while it lives and expects `count` lines that name `reason`, none when
// it is empty; any other warning fails the test.
class LogLines final
{
public:
    LogLines(const QString &reason, int count)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("marovane.startup.warning=true"));
        for (int i = 0; !reason.isEmpty() && i < count; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
    }
    ~LogLines() { QLoggingCategory::setFilterRules(QString()); }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;
};

} // namespace

class TestGuiSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window test fails on a Qt warning it does not expect.
    void init() { test::failOnUnexpectedWarnings(); }
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("value");
        QTest::newRow("no file") << QByteArray() << QStringLiteral("default");
        QTest::newRow("plain") << gbk("[Marovane]\r\n公式期数=2\r\n") << QStringLiteral("2");
        QTest::newRow("blanks, quotes, other case")
            << gbk("[ marovane ]\n  公式期数 =  \"1\"  \n") << QStringLiteral("1");
        QTest::newRow("empty value") << gbk("[Marovane]\r\n公式期数=\r\n") << QString();
        QTest::newRow("other section")
            << gbk("[Other]\r\n公式期数=1\r\n[Marovane]\r\nx=y\r\n") << QStringLiteral("default");
        QTest::newRow("first of two")
            << gbk("[Marovane]\r\n公式期数=1\r\n公式期数=2\r\n[Marovane]\r\n公式期数=3\r\n")
            << QStringLiteral("1");
        QTest::newRow("no line end, comment")
            << gbk("; note\r\n[Marovane]\r\n公式期数=3") << QStringLiteral("3");
        QTest::newRow("not GBK elsewhere")
            << QByteArray("\xff\xfe\x80[Other]\r\n") + gbk("[Marovane]\r\n公式期数=2\r\n")
            << QStringLiteral("2");
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        if (!content.isEmpty())
            QVERIFY(writeBytes(path, content));
        QCOMPARE(SettingsFile(path, QStringLiteral("Marovane")).read(key, QStringLiteral("default")), value);
    }

    // A write changes the one line (or adds it) and keeps every other byte.
    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << gbk("[Marovane]\r\n公式期数=2\r\n");
        QTest::newRow("replace, others kept") << gbk(
            "; 说明\r\n[Other]\r\n公式期数=9\r\n\r\n[marovane]\r\nA=1\r\n公式期数 = 3\r\nB=2\r\n[Z]\nC=3\n")
                                              << gbk("; "
                                                     "说明\r\n[Other]\r\n公式期数=9\r\n\r\n[marovane]\r\nA="
                                                     "1\r\n公式期数=2\r\nB=2\r\n[Z]\nC=3\n");
        QTest::newRow("LF line kept LF")
            << gbk("[Marovane]\n公式期数=1\nX=1\n") << gbk("[Marovane]\n公式期数=2\nX=1\n");
        QTest::newRow("add to section") << gbk("[Marovane]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n")
                                        << gbk("[Marovane]\r\nA=1\r\n公式期数=2\r\n\r\n[Other]\r\nB=2\r\n");
        QTest::newRow("add section, no final line end") << QByteArray(
            "\x80\xff junk=1") << QByteArray("\x80\xff junk=1\r\n") + gbk("[Marovane]\r\n公式期数=2\r\n");
        QTest::newRow("last line of section")
            << gbk("[Marovane]\r\nA=1") << gbk("[Marovane]\r\nA=1\r\n公式期数=2\r\n");
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        if (!before.isEmpty())
            QVERIFY(writeBytes(path, before));
        const SettingsFile settings(path, QStringLiteral("Marovane"));
        QVERIFY(settings.write(key, QStringLiteral("2")));
        QCOMPARE(readBytes(path), after);
        QCOMPARE(settings.read(key, QString()), QStringLiteral("2"));
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("配置.ini")});
    }

    // Another key reads the same after a write that adds a line end to its line, even when the line
    // ends in half a GBK character.
    void otherKeyKeptByWrite_data()
    {
        QTest::addColumn<QByteArray>("lastLine");
        QTest::newRow("no line end") << QByteArray("A=x\xb9");
        QTest::newRow("a CR alone") << QByteArray("A=x\xb9\r");
    }
    void otherKeyKeptByWrite()
    {
        QFETCH(QByteArray, lastLine);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        QVERIFY(writeBytes(path, "[Marovane]\r\n" + lastLine));
        const SettingsFile settings(path, QStringLiteral("Marovane"));
        const QString before = settings.read(QStringLiteral("A"), QString());
        QVERIFY(settings.write(key, QStringLiteral("2")));
        QCOMPARE(readBytes(path), "[Marovane]\r\n" + lastLine + "\r\n" + gbk("公式期数=2\r\n"));
        QCOMPARE(settings.read(QStringLiteral("A"), QString()), before);
    }

#ifdef Q_OS_UNIX
    // Only the user's own plain file that no one else can write is read or written: a planted one
    // (another user's, writable by others, a link or a FIFO) gives the defaults, stays as it is and
    // is named with the reason in the log. A file its owner made read-only is read but not written.
    void onlyTheUsersOwnFile_data()
    {
        QTest::addColumn<QString>("kind"); // "file", "link" (to the user's file) or "fifo"
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("reason"); // in the log line; empty: none
        const uint me = ::getuid();
        const QString file = QStringLiteral("file");
        QTest::newRow("own, written by its owner only") << file << 0644 << me << true << true << QString();
        QTest::newRow("own, private") << file << 0600 << me << true << true << QString();
        QTest::newRow("own, read-only") << file << 0444 << me << true << false << QString();
        QTest::newRow("writable by the group")
            << file << 0664 << me << false << false << QStringLiteral("can be written by other users");
        QTest::newRow("writable by everybody")
            << file << 0646 << me << false << false << QStringLiteral("can be written by other users");
        QTest::newRow("a link to the user's file")
            << QStringLiteral("link") << 0644 << me << false << false << QStringLiteral("is a link");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << 0600 << me << false << false
                                << QStringLiteral("is no plain file");
        if (me == 0) // only root can hand a file to another user
            QTest::newRow("another user's")
                << file << 0644 << 65534u << false << false << QStringLiteral("belongs to another user");
    }
    void onlyTheUsersOwnFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(uint, owner);
        QFETCH(bool, readable);
        QFETCH(bool, writable);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        const QString target = kind == u"link" ? dir.filePath(QStringLiteral("elsewhere.ini")) : path;
        const QByteArray content = gbk("[Marovane]\r\n公式期数=2\r\n");
        const QByteArray native = QFile::encodeName(target);
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(native.constData(), mode_t(mode)), 0);
        else
            QVERIFY(writeBytes(target, content));
        QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
        QCOMPARE(::chown(native.constData(), owner, gid_t(-1)), 0);
        if (kind == u"link")
            QVERIFY(QFile::link(target, path));
        const LogLines log(reason, 3);

        // A program that opened the FIFO to read would wait for a writer: after a deadline one comes
        // and stays until the end, so that the test fails instead of hanging.
        std::promise<void> done;
        std::thread deadline([&native, finished = done.get_future()] {
            int writer = -1;
            auto wait = std::chrono::seconds(10);
            while (finished.wait_for(wait) == std::future_status::timeout) {
                wait = std::chrono::seconds(0);
                if (writer < 0)
                    writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (writer >= 0)
                ::close(writer);
        });
        QElapsedTimer timer;
        timer.start();
        const SettingsFile settings(path, QStringLiteral("Marovane"));
        const bool usable = settings.isUsable();
        const QString value = settings.read(key, QStringLiteral("3"));
        const bool written = settings.write(key, QStringLiteral("1"));
        done.set_value();
        deadline.join();
        QVERIFY2(timer.elapsed() < 10000, "the settings file made the program wait");

        QCOMPARE(usable, readable);
        QCOMPARE(value, readable ? QStringLiteral("2") : QStringLiteral("3"));
        QCOMPARE(written, writable);
        if (kind == u"fifo") {
            struct stat info
            {
            };
            QCOMPARE(::lstat(native.constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        } else {
            QCOMPARE(readBytes(target), written ? gbk("[Marovane]\r\n公式期数=1\r\n") : content);
        }
        QCOMPARE(QFileInfo(path).isSymLink(), kind == u"link");
    }

    // The program's own writes leave a file only its owner can write, whatever the file mode mask,
    // so it reads its file again at the next start.
    void writtenForItsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        const mode_t old = ::umask(0);
        const SettingsFile settings(path, QStringLiteral("Marovane"));
        const bool written = settings.write(key, QStringLiteral("2"));
        ::umask(old);
        QVERIFY(written);
        QVERIFY(!(QFile::permissions(path) & (QFile::WriteGroup | QFile::WriteOther)));
        QCOMPARE(settings.read(key, QStringLiteral("3")), QStringLiteral("2"));
    }
#endif

    // A file larger than 1 MB is no settings file the program wrote: it is not read, so that it costs
    // no memory, the defaults hold, a write leaves it as it is, and the log says why.
    void largeFileIsNotRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("readable");
        QTest::newRow("1 MB") << qint64(SettingsFile::sizeLimit) << true;
        QTest::newRow("a byte more") << qint64(SettingsFile::sizeLimit) + 1 << false;
    }
    void largeFileIsNotRead()
    {
        QFETCH(qint64, size);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        QByteArray content = gbk("[Marovane]\r\n公式期数=2\r\n;");
        content.append(size - content.size(), 'x');
        QVERIFY(writeBytes(path, content));
        const LogLines log(readable ? QString() : QStringLiteral("is larger than 1 MB"), 3);

        const SettingsFile settings(path, QStringLiteral("Marovane"));
        QCOMPARE(settings.isUsable(), readable);
        QCOMPARE(
            settings.read(key, QStringLiteral("3")), readable ? QStringLiteral("2") : QStringLiteral("3"));
        QCOMPARE(settings.write(key, QStringLiteral("1")), readable);
        QByteArray expected = content;
        if (readable)
            expected.replace(gbk("公式期数=2"), gbk("公式期数=1"));
        QCOMPARE(readBytes(path), expected);
    }

    // A file that cannot be replaced stays as it was.
    void failedWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("配置.ini"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("配置.ini")));
        const SettingsFile settings(path, QStringLiteral("Marovane"));
        QVERIFY(!settings.write(key, QStringLiteral("1")));
        QCOMPARE(settings.read(key, QStringLiteral("3")), QStringLiteral("3"));
        QVERIFY(QFileInfo(path).isDir());
    }

    // The menu's start works in $XDG_CONFIG_HOME/marovane (~/.config/marovane without it), made when
    // missing, so the settings file stays out of the home folder; a start from a terminal stays where
    // it was started.
    void startFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("configHome"); // below the test folder; empty: not set
        QTest::addColumn<QString>("expected"); // below the test folder; empty: the folder started in
        QTest::addColumn<bool>("entered");
        QTest::newRow("menu") << menuCommandLine() << QStringLiteral("config/new")
                              << QStringLiteral("config/new/marovane") << true;
        QTest::newRow("menu, no XDG_CONFIG_HOME")
            << menuCommandLine() << QString() << QStringLiteral("home/.config/marovane") << true;
        // A file where the folder belongs: the client stays where it was started.
        QTest::newRow("menu, folder cannot be made")
            << menuCommandLine() << QStringLiteral("a-file") << QString() << false;
        QTest::newRow("terminal") << QStringList {QStringLiteral("marovane")} << QStringLiteral("config")
                                  << QString() << true;
    }
    void startFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        QFETCH(bool, entered);
        QCOMPARE(arguments.value(0), QStringLiteral("marovane"));
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("started")));
        QVERIFY(writeBytes(root.filePath(QStringLiteral("a-file")), "not a folder"));
        const QString home = qgetenv("HOME");
        const QString before = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(configHome)));
        QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("started"))));

        const bool result = enterStartFolder(arguments);
        const QString current = QDir::currentPath();
        // The client's settings file is the one in its current folder.
        const bool written
            = SettingsFile(QDir(current).filePath(QStringLiteral("配置.ini")), QStringLiteral("Marovane"))
                  .write(key, QStringLiteral("2"));

        QDir::setCurrent(before);
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(result, entered);
        QVERIFY(written);
        const QString wanted = root.filePath(expected.isEmpty() ? QStringLiteral("started") : expected);
        QCOMPARE(QFileInfo(current).canonicalFilePath(), QFileInfo(wanted).canonicalFilePath());
        QVERIFY(QFile::exists(QDir(wanted).filePath(QStringLiteral("配置.ini"))));
        if (expected.isEmpty())
            QVERIFY(!QFileInfo::exists(root.filePath(configHome + QStringLiteral("/marovane"))));
    }
};

QTEST_GUILESS_MAIN(TestGuiSettings)
#include "tst_gui_settings.moc"
