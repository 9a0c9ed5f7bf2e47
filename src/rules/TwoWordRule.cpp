/*
 * Turns a value of the draw into one of two words, and draws one of the two words at random for
 * each seed. Subclasses only supply the value through valueOf, and 验证预测 compares the forecast with
 * wordFor of that value.
 */
#include "TwoWordRule.h"

namespace marovane {

namespace {

QString firstWord(TwoWordRule::Words words)
{
    return words == TwoWordRule::Words::OddEven ? QStringLiteral("单") : QStringLiteral("小");
}

QString secondWord(TwoWordRule::Words words)
{
    return words == TwoWordRule::Words::OddEven ? QStringLiteral("双") : QStringLiteral("大");
}

} // namespace

TwoWordRule::TwoWordRule(RandomGenerator &random, Words words)
    : ForecastRule(random)
    , words(words)
{
}

QString TwoWordRule::取下期预测(qint32 seed) const
{
    random().seed(seed);
    return random().between(1, 2) == 1 ? firstWord(words) : secondWord(words);
}

bool TwoWordRule::验证预测(const QStringList &numbers, const QString &forecast) const
{
    qint64 value = 0;
    // valueOf runs only when the rule is forecastable, and a failed look-up is a miss before any
    // word is compared.
    return forecastable() && valueOf(numbers, value) && wordFor(value) == forecast;
}

QString TwoWordRule::wordFor(qint64 value) const
{
    // For 7, OddEven gives "单" because 7 % 2 is 1, and SmallBig gives "大" because 7 > 5.
    const bool first = words == Words::OddEven ? value % 2 != 0 : value <= 5;
    return first ? firstWord(words) : secondWord(words);
}

} // namespace marovane
