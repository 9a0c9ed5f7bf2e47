#pragma once

#include "ServiceOptions.h"
#include "StoredDraw.h"
#include "TestClock.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace marovane {

// True when a numbers text is the ten numbers 01..10 in some order, each written with two digits.
inline bool isPermutation(const QString &numbers)
{
    QStringList parts = numbers.split(QLatin1Char(','));
    std::sort(parts.begin(), parts.end());
    return parts == QStringList {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
}

inline bool isDrawTimeText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return form.match(text).hasMatch();
}

// A local service on a free loopback port, drawing every minute, its store in `folder`.
inline ServiceOptions localServiceOptions(const QTemporaryDir &folder)
{
    ServiceOptions options;
    options.port = 0;
    options.databaseFile = folder.filePath(QStringLiteral("draws.sqlite"));
    options.interval = 60;
    options.protocolConfigFile = test::shippedProtocolConfig();
    return options;
}

} // namespace marovane
