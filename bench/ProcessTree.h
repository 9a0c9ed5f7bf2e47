#pragma once

#include <QList>
#include <QtGlobal>

// Figures of a process and all its descendants, read from /proc (Linux).
namespace ProcessTree {

// The process and its descendants, the process first.
QList<qint64> members(qint64 root);
// Proportional set size of the whole tree, in bytes (smaps_rollup "Pss:").
qint64 pssBytes(qint64 root);
// Resident set size of the process alone, now and at its peak, in bytes ("VmRSS:" and "VmHWM:" of
// its status); -1 when the process is gone.
qint64 residentBytes(qint64 pid);
qint64 peakResidentBytes(qint64 pid);
// User and system CPU time of the whole tree, in clock ticks.
qint64 cpuTicks(qint64 root);
qint64 ticksPerSecond();
// SIGTERM to every member, then SIGKILL to what is left after `graceMs`.
void terminate(qint64 root, int graceMs = 3000);

} // namespace ProcessTree
