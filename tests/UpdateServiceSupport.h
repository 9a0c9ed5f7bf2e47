#pragma once

#include "PlanService.h"
#include "ServiceOptions.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace marovane {

// The local service on a free loopback port, with its draws in folder, announcing version 1.5
// and serving the given update options ("--update-file", "--update-key", ...). Empty with the
// reason in error when it does not start.
inline std::unique_ptr<PlanService> startUpdateService(const QTemporaryDir &folder,
    const QStringList &updateOptions, const Clock &clock, QRandomGenerator &random, QString *error)
{
    ServiceOptions options;
    const QStringList arguments
        = QStringList {QStringLiteral("marovane-service"), QStringLiteral("--port"), QStringLiteral("0"),
              QStringLiteral("--db"), folder.filePath(QStringLiteral("draws.sqlite")),
              QStringLiteral("--protocol-config"), test::shippedProtocolConfig(),
              QStringLiteral("--update-version"), QStringLiteral("1.5")}
        + updateOptions;
    if (ServiceOptions::parse(arguments, options, *error) != ServiceOptions::Outcome::Run)
        return nullptr;
    auto service = std::make_unique<PlanService>(options, clock, random);
    if (!service->start()) {
        *error = service->errorText();
        return nullptr;
    }
    return service;
}

} // namespace marovane
