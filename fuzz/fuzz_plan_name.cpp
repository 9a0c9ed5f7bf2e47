// A plan name, as the settings file, the plan chooser and marovane-plan hand it to the engine.
// Properties: PlanDescription reads exactly the names the engine registers; a name read writes back to
// the canonical name, which reads as the same description, is registered too and configures the same
// rule (the same plan text under the same title); a name refused is refused by the engine.
// Input: the name's UTF-8 bytes.

#include "FuzzSupport.h"

#include "draws/DrawRecord.h"
#include "plan/PlanDescription.h"
#include "plan/PlanObjects.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

namespace {

using namespace marovane;

// The plan text of a plan registered under `name` with a fixed title, after a few draws replayed and a
// live one; empty when the engine refuses the name.
QString planTextUnder(const QString &name)
{
    static const QStringList draws {QStringLiteral("01,02,03,04,05,06,07,08,09,10"),
        QStringLiteral("10,09,08,07,06,05,04,03,02,01"), QStringLiteral("05,01,07,03,09,02,10,04,06,08"),
        QStringLiteral("02,04,06,08,10,01,03,05,07,09")};
    const fuzz::FixedClock clock;
    const DrawHistory history;
    PlanObjects plan(history, clock);
    if (!plan.engine.addPlan(name, QStringLiteral("T"), 1))
        return {};
    for (qsizetype i = 0; i + 1 < draws.size(); ++i)
        plan.engine.processDraw(
            QString::number(700 + i), draws.at(i), qint32(7919 * (i + 1)), draws.at(i + 1));
    plan.engine.processDraw(QStringLiteral("703"), draws.last(), 4321, QString());
    return plan.engine.planTextAt(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QString::fromUtf8(bytes);
    const std::optional<PlanDescription> plan = PlanDescription::parse(name);
    const QString text = planTextUnder(name);
    MAROVANE_FUZZ_CHECK(plan.has_value() == !text.isEmpty(), bytes);
    if (!plan)
        return 0;
    MAROVANE_FUZZ_CHECK(plan->valid(), bytes);
    const QString canonical = plan->name();
    MAROVANE_FUZZ_CHECK(PlanDescription::parse(canonical) == plan, canonical.toUtf8());
    MAROVANE_FUZZ_CHECK(planTextUnder(canonical) == text, canonical.toUtf8());
    return 0;
}
