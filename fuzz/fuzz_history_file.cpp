// The draw history file of marovane-plan: parsed as the tool parses it, then replayed through a plan as
// the tool does. Input: the file's bytes.

#include "FuzzSupport.h"

#include "HistoryFile.h"
#include "PlanReplay.h"

using namespace marovane;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TextTable table;
    QString error;
    if (!parseHistoryText(bytes, table, error)) {
        MAROVANE_FUZZ_CHECK(!error.isEmpty(), bytes);
        return 0;
    }
    MAROVANE_FUZZ_CHECK(table.columns == 5 && table.cells.size() == qsizetype(table.rows) * 5, bytes);
    // The plan kind follows the input, so that every rule sees odd histories.
    static const QStringList names {QStringLiteral("前5独胆"), QStringLiteral("冠军5胆"),
        QStringLiteral("前3名5*5*5注"), QStringLiteral("4号车位置"), QStringLiteral("亚军单双"),
        QStringLiteral("10号大小"), QStringLiteral("冠亚和值单双"), QStringLiteral("冠亚和值大小")};
    PlanSetup settings;
    settings.planName = names.at(size % names.size());
    settings.title = QStringLiteral("计划");
    settings.periods = qint32(size % 3) + 1;
    QString boxText;
    const fuzz::FixedClock clock;
    MAROVANE_FUZZ_CHECK(replayPlan(settings, table, clock, boxText), bytes);
    return 0;
}
