/*
 * Compiles the plan-name shapes once and returns the first shape whose pattern covers the whole
 * name, together with its capture texts. A name that fits none gives Shape::none with no captures.
 */
#include "PlanNamePatterns.h"

namespace marovane {

namespace {

QRegularExpression wholeName(const QString &shape)
{
    // anchoredPattern makes a match cover the whole name rather than a part of it.
    QRegularExpression pattern(QRegularExpression::anchoredPattern(shape));
    pattern.optimize();
    return pattern;
}

} // namespace

// \d stays ASCII-only (no Unicode properties), as the names are written with ASCII digits.
PlanNamePatterns::PlanNamePatterns()
    : patterns {
        wholeName(QStringLiteral("(冠|亚|季)军(\\d+)胆(?:(\\d+)期)?")),
        wholeName(QStringLiteral("前(\\d+)名((?:\\d+\\*)+\\d)注")),
        wholeName(QStringLiteral("(\\d+)号车位置")),
        wholeName(QStringLiteral("(\\d+|冠|亚|季)(?:号|军)(单双|大小)(?:\\d+期)?")),
        wholeName(QStringLiteral("(冠亚)和值(单双|大小)")),
    }
{
}

PlanNamePatterns::Match PlanNamePatterns::match(const QString &planName) const
{
    // Entry i is the shape of pattern i, so this array and the pattern list must change together
    // and in the same order.
    static constexpr Shape shapes[]
        = {Shape::placePicks, Shape::topNCombo, Shape::carPosition, Shape::placeWord, Shape::sumWord};
    for (size_t i = 0; i < patterns.size(); ++i) {
        const QRegularExpressionMatch found = patterns[i].match(planName);
        if (found.hasMatch())
            return {shapes[i], found.capturedTexts()};
    }
    return {};
}

} // namespace marovane
