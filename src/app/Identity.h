#pragma once

#include "common/ProgramFiles.h"
#include "common/Version.h"
#include "plan/PlanDescription.h"
#include "service/ProtocolConfig.h"

#include <QString>

namespace marovane {

// The program's fixed identity. Set once when the application object is built and only read
// afterwards.
struct Identity
{
    QString productName = QStringLiteral("Marovane");
    QString executableName = QString::fromLatin1(executableNameText); // see programFileName
    qint32 applicationId = ProtocolConfig::applicationId;
    QString planName = PlanDescription::defaultName();
    QString programVersion = QString::fromLatin1(programVersionText);
    QString planTitle = planName; // an optional sixth value; the plan name when none is given
};

} // namespace marovane
