#pragma once

// What a test needs of the machine it runs on, decided the same way in every test: what counts as
// running under CI, what happens when the host lacks something, and the session bus a test may use.
// tests/tst_screen_reader.py follows the same rules.

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace marovane::test {

// Under CI when CI is set to anything but empty, "false" or "0" (CI services write "true", some "1").
// There the install list brings every program and service the tests need.
inline bool underCi()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

// The session bus of the user's desktop is never a test's: a test program that may reach a session
// bus (the accessibility bridge, notifications, the client it starts) calls this first in main(). The
// program runs itself again under dbus-run-session, on a bus of its own that ends with it; without
// dbus-run-session the session bus address points at nothing, so that no bus is found at all.
inline void usePrivateSessionBus([[maybe_unused]] char **argv)
{
    static const char marker[] = "MAROVANE_PRIVATE_BUS";
    if (qgetenv(marker) == "1")
        return;
#ifdef Q_OS_UNIX
    const QByteArray runner
        = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")));
    if (!runner.isEmpty()) {
        qputenv(marker, "1");
        std::vector<char *> arguments {const_cast<char *>(runner.constData()), const_cast<char *>("--")};
        for (char **argument = argv; *argument; ++argument)
            arguments.push_back(*argument);
        arguments.push_back(nullptr);
        ::execv(runner.constData(), arguments.data());
    }
#endif
    qputenv(marker, "0");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marovane-tests-have-no-bus");
}

// Whether this program runs on a session bus of its own (usePrivateSessionBus()).
inline bool onPrivateSessionBus()
{
    return qgetenv("MAROVANE_PRIVATE_BUS") == "1" && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace marovane::test

// Ends a test whose host lacks something it needs (a program, a bus, a display, root): skipped on a
// developer's machine, failed under CI, where a skip would hide a broken set-up.
#define MAROVANE_HOST_MISSING(reason)                                                                        \
    do {                                                                                                     \
        if (::marovane::test::underCi())                                                                     \
            QFAIL("the test host is incomplete: " reason " (under CI the install list brings it)");          \
        QSKIP(reason);                                                                                       \
    } while (false)

// The same, when `present` is false.
#define MAROVANE_REQUIRE_HOST(present, missing)                                                              \
    do {                                                                                                     \
        if (!(present))                                                                                      \
            MAROVANE_HOST_MISSING(missing);                                                                  \
    } while (false)
