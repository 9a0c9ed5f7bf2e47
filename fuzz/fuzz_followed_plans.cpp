// The followed plans as the settings file keeps them ("跟随计划"), read at every start. Properties:
// at most mostFollowed plans, each a name the engine takes, none twice, each with a period count of 1
// to 3; what is read writes back to a text that reads as the same plans.
// Input: the value's GBK bytes.

#include "FuzzSupport.h"

#include "common/Gbk.h"
#include "plan/PlanChoice.h"
#include "plan/PlanDescription.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marovane;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<FollowedPlan> plans = PlanChoice::parseSettings(fromGbk(bytes), 3);
    MAROVANE_FUZZ_CHECK(plans.size() <= PlanChoice::mostFollowed, bytes);
    QSet<QString> names;
    for (const FollowedPlan &plan : plans) {
        MAROVANE_FUZZ_CHECK(PlanDescription::parse(plan.name).has_value(), plan.name.toUtf8());
        MAROVANE_FUZZ_CHECK(plan.periods >= 1 && plan.periods <= 3, plan.name.toUtf8());
        names.insert(plan.name);
    }
    MAROVANE_FUZZ_CHECK(names.size() == plans.size(), bytes);
    const QString written = PlanChoice::settingsText(plans);
    MAROVANE_FUZZ_CHECK(PlanChoice::parseSettings(fromGbk(toGbk(written)), 1) == plans, written.toUtf8());
    return 0;
}
