/*
 * Reads figures of a process tree from /proc. members finds the tree by reading the parent of
 * every process listed in /proc and walking down from the root; pssBytes, cpuTicks and terminate
 * go over that list, while residentBytes and peakResidentBytes read one process's status. A
 * process that is gone, or whose file cannot be read, gives empty text and so adds nothing to a
 * total.
 */
#include "ProcessTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace ProcessTree {

namespace {

QByteArray readProc(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces and
// parentheses; field 3 of the file (state) is index 0 here.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readProc(pid, "stat");
    // The last ')' ends the name even when the name holds one; close + 2 skips ") ".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).trimmed().split(' ');
}

// A size line of /proc/<pid>/status ("VmRSS:   1234 kB"), in bytes; -1 when there is none.
qint64 statusBytes(qint64 pid, const QByteArray &name)
{
    const QList<QByteArray> lines = readProc(pid, "status").split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

QList<qint64> members(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // Index 1 is field 4 of the file, the parent's id.
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), pid);
    }
    QList<qint64> tree {root};
    // The list grows while it is walked, so children's children are reached in turn, each level
    // after the one above it.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree.append(children.values(tree.at(i)));
    return tree;
}

qint64 pssBytes(qint64 root)
{
    qint64 total = 0;
    for (qint64 pid : members(root)) {
        const QList<QByteArray> lines = readProc(pid, "smaps_rollup").split('\n');
        for (const QByteArray &line : lines) {
            // "Pss:" with its colon does not match "Pss_Anon:" and the like; the value is in kB.
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong() * 1024;
                break;
            }
        }
    }
    return total;
}

qint64 residentBytes(qint64 pid)
{
    return statusBytes(pid, "VmRSS:");
}

qint64 peakResidentBytes(qint64 pid)
{
    return statusBytes(pid, "VmHWM:");
}

qint64 cpuTicks(qint64 root)
{
    qint64 total = 0;
    for (qint64 pid : members(root)) {
        const QList<QByteArray> fields = statFields(pid);
        // utime and stime are fields 14 and 15 of the file.
        if (fields.size() > 12)
            total += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return total;
}

qint64 ticksPerSecond()
{
    return sysconf(_SC_CLK_TCK);
}

void terminate(qint64 root, int graceMs)
{
    // The tree is read once, before the signals, so a process started after this is not signalled.
    QList<qint64> tree = members(root);
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGTERM);
    const QDeadlineTimer deadline(graceMs);
    while (!deadline.hasExpired()) {
        bool alive = false;
        for (qint64 pid : tree) {
            const QList<QByteArray> fields = statFields(pid);
            // A zombie ("Z") or a process whose stat cannot be read counts as ended.
            alive = alive || (!fields.isEmpty() && fields.at(0) != "Z");
        }
        if (!alive)
            return;
        QThread::msleep(20);
    }
    // Every member of the first list gets SIGKILL, also those that had already ended.
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace ProcessTree
