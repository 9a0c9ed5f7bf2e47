#pragma once

// Shared by the libFuzzer targets: one QCoreApplication for the whole run, a clock that stands still,
// the input cut into pieces, and a check that stops the run with a message when a property of the
// code under test fails.

#include "common/Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <cstdio>
#include <cstdlib>

namespace marovane::fuzz {

// Qt objects that need an application (SQL drivers, QSaveFile's temporary names) find one; logging
// stays off so that the run prints only libFuzzer's own lines.
inline void startApplication(int *argc, char ***argv)
{
    qputenv("QT_LOGGING_RULES", "*=false");
    static QCoreApplication app(*argc, *argv);
}

// A clock that stands still, so that every run of an input goes the same way.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(qint32 uptimeMs = 123456)
        : uptimeMs(uptimeMs)
    {
    }
    qint64 now() const override { return 1709258700; }
    qint32 uptime() const override { return uptimeMs; }

private:
    qint32 uptimeMs;
};

// The input cut at every occurrence of the separator line "\n~~~\n"; the first piece comes first.
inline QList<QByteArray> pieces(const uint8_t *data, size_t size)
{
    static const QByteArray separator("\n~~~\n");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = bytes.indexOf(separator, start);
        if (at < 0) {
            parts.append(bytes.mid(start));
            return parts;
        }
        parts.append(bytes.mid(start, at - start));
        start = at + separator.size();
    }
}

[[noreturn]] inline void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

#define MAROVANE_FUZZ_CHECK(condition, detail)                                                               \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::marovane::fuzz::fail(#condition, detail);                                                      \
    } while (false)

} // namespace marovane::fuzz
