#pragma once

#include <QTest>

// Ends a test whose host lacks something it needs (a program, a bus, a display): skipped on a
// developer's machine, failed under CI (CI=true), where a skip would hide a broken set-up.
#define MAROVANE_HOST_MISSING(reason)                                                                        \
    do {                                                                                                     \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                             \
            QFAIL("the test host is incomplete: " reason);                                                   \
        QSKIP(reason);                                                                                       \
    } while (false)
