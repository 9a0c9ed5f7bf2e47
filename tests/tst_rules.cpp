/*
 * Exercises the forecast rules and the generator they draw from, using fixed seeds so every
 * expected text is known in advance. RandomGenerator's raw sequence and its between() bounds are
 * pinned first, then ForecastRule::numberAt's place lookup, the bare base rule, and pickNumbers.
 * Each configured rule kind then goes through 取下期预测, which turns a seed into a forecast text, and
 * 验证预测, which judges a drawn list against such a text. drawOf and ruleFor build the draws and
 * rules that the data tables name. ruleFor returns the first forecastable prototype, so it relies
 * on the prototypes it leaves unconfigured not being forecastable.
 */
#include "RecordingPresenter.h"
#include "rules/NumberPicks.h"
#include "rules/RulePrototypes.h"

#include <QTest>

#include <limits>

using namespace marovane;

namespace {

// A draw whose first places hold `leading`; the other numbers follow in ascending order.
QStringList drawOf(std::initializer_list<int> leading)
{
    // Example: drawOf({4, 9}) gives 04 09 01 02 03 05 06 07 08 10, and drawOf({}) gives 01 to 10
    // in order; a repeated leading value is appended twice, so the list then holds a repeat.
    QStringList numbers;
    for (const int n : leading)
        numbers.append(twoDigits(n));
    // Only numbers not already placed are added, which keeps the result a permutation of 01..10 as
    // long as the leading values are distinct and within 1..10.
    for (int n = 1; n <= 10; ++n)
        if (!numbers.contains(twoDigits(n)))
            numbers.append(twoDigits(n));
    return numbers;
}

// The rules the verification table refers to, configured as the plan names would configure them.
std::unique_ptr<ForecastRule> ruleFor(const QString &key, RandomGenerator &random)
{
    // The prototypes live only inside this call, so the clone that is returned must hold all of
    // its settings itself; clonesShareNothing checks the same independence from the prototype.
    RulePrototypes prototypes(random);
    if (key == QLatin1String("champion picks"))
        prototypes.placePicks.configure(1, 3, {}, 3);
    else if (key == QLatin1String("car 3"))
        prototypes.carPosition.configure(3, 5, {}, 3);
    else if (key == QLatin1String("car 10"))
        prototypes.carPosition.configure(10, 5, {}, 3);
    else if (key == QLatin1String("first five"))
        prototypes.singleNumber.configure(1, 5, QStringLiteral("前5独胆"));
    else if (key == QLatin1String("combo 5*5*5"))
        prototypes.topNCombo.configure(1, QStringLiteral("5*5*5"), {});
    else if (key == QLatin1String("champion odd/even"))
        prototypes.placeOddEven.configure(1, {});
    else if (key == QLatin1String("third small/big"))
        prototypes.placeBigSmall.configure(3, {});
    else if (key == QLatin1String("sum odd/even"))
        prototypes.sumOddEven.configure(1, 2, {});
    else if (key == QLatin1String("sum small/big"))
        prototypes.sumBigSmall.configure(1, 2, {});
    // The first forecastable prototype in this order is returned, so the result is the configured
    // one only while unconfigured prototypes report themselves not forecastable; an unknown key
    // yields an empty pointer, which the tests reject with QVERIFY.
    const std::initializer_list<const ForecastRule *> all = {&prototypes.placePicks, &prototypes.topNCombo,
        &prototypes.carPosition, &prototypes.placeOddEven, &prototypes.placeBigSmall, &prototypes.sumOddEven,
        &prototypes.sumBigSmall, &prototypes.singleNumber};
    for (const ForecastRule *rule : all)
        if (rule->forecastable())
            return rule->clone();
    return {};
}

} // namespace

class TestRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generatorSequence()
    {
        // An unseeded generator must give the same sequence as one seeded with 1, and a later seed
        // call replaces an earlier one entirely, so seed 99 leaves no trace.
        RandomGenerator fresh;
        RandomGenerator seeded;
        seeded.seed(99);
        seeded.seed(1);
        // Each raw value is the state shifted right by 16 bits: seed 1 gives 1 * 214013 + 2531011
        // = 2745024, and 2745024 >> 16 = 41.
        for (const qint32 expected : {41, 18467, 6334, 26500, 19169, 15724}) {
            QCOMPARE(fresh.next(), expected);
            QCOMPARE(seeded.next(), expected);
        }
        // A negative seed keeps its 32 bits: 0xFFFFFFFF * 214013 + 2531011 wraps to 2316998.
        seeded.seed(-1);
        // 2316998 >> 16 = 35; state() exposes the full 32-bit state, so both the wrap and the
        // shift are pinned here.
        QCOMPARE(seeded.next(), 2316998 >> 16);
        QCOMPARE(seeded.state(), 2316998u);
    }

    void between_data()
    {
        // Each row calls between(lo, hi) once on a generator seeded with 1; draws tells whether a
        // raw value was consumed, seen as the state no longer being 1.
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("draws");
        // After seeding with 1 the first raw value is 41.
        QTest::newRow("1..10") << 1 << 10 << 2 << true;
        // The expected results fit raw % span + lo with raw 41: 41 % 10 + 1 = 2 for 1..10, 41 % 2
        // + 1 = 2 here, and 41 % 101 + 0 = 41 for 0..100.
        QTest::newRow("1..2") << 1 << 2 << 2 << true;
        QTest::newRow("0..100") << 0 << 100 << 41 << true;
        // Swapped bounds must give the same result as 1..10.
        QTest::newRow("swapped") << 10 << 1 << 2 << true;
        // With lo taken as 0 the range is 0..1, and 41 % 2 = 1.
        QTest::newRow("negative counts as 0") << -5 << 1 << 1 << true;
        // Ranges holding a single value return it without drawing, so the state stays at 1.
        QTest::newRow("both negative") << -5 << -1 << 0 << false;
        QTest::newRow("equal") << 7 << 7 << 7 << false;
        // The span here is 2^31, which does not fit in qint32, and 41 % 2^31 = 41 is expected.
        QTest::newRow("widest span") << 0 << std::numeric_limits<qint32>::max() << 41 << true;
        // 41 % 2 + (max - 1) = max, so the top of the range itself can be returned.
        QTest::newRow("top of range")
            << std::numeric_limits<qint32>::max() - 1 << std::numeric_limits<qint32>::max()
            << std::numeric_limits<qint32>::max() << true;
    }
    void between()
    {
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, result);
        QFETCH(bool, draws);
        RandomGenerator random;
        random.seed(1);
        QCOMPARE(random.between(lo, hi), result);
        QCOMPARE(random.state() != 1u, draws);
    }

    void numberAt_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("result");
        const QStringList ten = drawOf({4, 9});
        // Indexes are 1-based: 0 names no place and gives an empty string.
        QTest::newRow("zero") << ten << 0 << QString();
        QTest::newRow("first") << ten << 1 << "04";
        QTest::newRow("tenth") << ten << 10 << "10";
        // Negative indexes count back from the end, -1 being place 10 and -10 place 1; anything
        // beyond 10 in either direction gives an empty string.
        QTest::newRow("minus one") << ten << -1 << "10";
        QTest::newRow("minus ten") << ten << -10 << "04";
        QTest::newRow("past the end") << ten << 11 << QString();
        QTest::newRow("before the start") << ten << -11 << QString();
        QTest::newRow("empty list") << QStringList() << 1 << QString();
        // The lowest qint32 cannot be negated within 32 bits, yet the lookup must still end with
        // an empty string.
        QTest::newRow("lowest index") << ten << std::numeric_limits<qint32>::min() << QString();
    }
    void numberAt()
    {
        QFETCH(QStringList, numbers);
        QFETCH(int, index);
        QFETCH(QString, result);
        QCOMPARE(ForecastRule::numberAt(numbers, index), result);
    }

    void bareRuleReportsMisuse()
    {
        RandomGenerator random;
        test::RecordingPresenter presenter;
        // The base class is built directly with a presenter that records messages, so misuse can
        // be read back from presenter.messages.
        const ForecastRule bare(random, presenter);
        QCOMPARE(bare.name(), QString());
        QCOMPARE(bare.periods(), 3);
        QCOMPARE(bare.layout(), 1);
        QVERIFY(!bare.forecastable());

        // Both calls go through the clone; each reports one message to the presenter, in call
        // order, while returning an empty text or a miss.
        const auto copy = bare.clone();
        QCOMPARE(copy->取下期预测(1), QString());
        QVERIFY(!copy->验证预测(drawOf({1}), QStringLiteral("01")));
        QCOMPARE(presenter.messages,
            QStringList({QStringLiteral("错误！接口类函数 取下期预测（） 被直接调用"),
                QStringLiteral("错误！接口类函数 验证预测 被直接调用")}));
        // Neither call touched the generator: an unused one reports state 1.
        QCOMPARE(random.state(), 1u);
    }

    void pickNumbers_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("forecast");
        // Seed 1 fits five draws of between(1, 10): 41, 18467, 6334, 26500 and 19169, each % 10 +
        // 1, give 2, 8, 5, 1 and 10, listed ascending as two digits separated by spaces.
        QTest::newRow("seed 1, five") << 1 << 5 << "01 02 05 08 10";
        QTest::newRow("seed 1, one") << 1 << 1 << "02";
        // Asking for all ten yields the full sorted set for these seeds, a negative one included.
        QTest::newRow("all ten") << 123456 << 10 << "01 02 03 04 05 06 07 08 09 10";
        QTest::newRow("negative seed, all ten") << -7 << 10 << "01 02 03 04 05 06 07 08 09 10";
        // Counts that cannot be filled still end: none below 1, at most ten.
        QTest::newRow("none") << 1 << 0 << "";
        // A count above ten gives the same ten numbers as asking for ten.
        QTest::newRow("more than ten") << 1 << 11 << "01 02 03 04 05 06 07 08 09 10";
    }
    void pickNumbers()
    {
        QFETCH(int, seed);
        QFETCH(int, count);
        QFETCH(QString, forecast);
        RandomGenerator random;
        QCOMPARE(marovane::pickNumbers(random, seed, count), forecast);
    }

    void forecasts_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("forecast");
        // Row keys are ruleFor keys; nextDraw -1 skips the generator check for the combo row.
        QTest::addColumn<int>("nextDraw");
        // nextDraw: the generator's next raw value, left by the forecast's last draw.
        QTest::newRow("place picks") << "champion picks"
                                     << "02 05 08" << 26500;
        // Five picks use five raw values, leaving the sixth, 15724, next.
        QTest::newRow("car position") << "car 3"
                                      << "01 02 05 08 10" << 15724;
        // The single-number and word rows leave 18467 next, so each of them used one raw value.
        QTest::newRow("single number") << "first five"
                                       << "02" << 18467;
        // Groups are separated by commas and each group's numbers are written together in
        // ascending order, 10 as two digits.
        QTest::newRow("combo") << "combo 5*5*5"
                               << "125810,23569,23678" << -1;
        QTest::newRow("odd/even") << "champion odd/even"
                                  << "双" << 18467;
        QTest::newRow("small/big") << "third small/big"
                                   << "大" << 18467;
        QTest::newRow("sum odd/even") << "sum odd/even"
                                      << "双" << 18467;
        QTest::newRow("sum small/big") << "sum small/big"
                                       << "大" << 18467;
    }
    void forecasts()
    {
        QFETCH(QString, rule);
        QFETCH(QString, forecast);
        QFETCH(int, nextDraw);
        RandomGenerator random;
        const auto configured = ruleFor(rule, random);
        QVERIFY(configured);
        QCOMPARE(configured->取下期预测(1), forecast);
        if (nextDraw >= 0)
            QCOMPARE(random.next(), nextDraw);
        // The same seed gives the same text whatever was drawn in between.
        configured->取下期预测(987654);
        random.between(0, 100);
        QCOMPARE(configured->取下期预测(1), forecast);
    }

    void comboGroups()
    {
        RandomGenerator random;
        TopNComboRule rule(random);
        // '2*3' makes two groups, of two and three numbers: 2 and 8 from the first two draws, then
        // 5, 1 and 10 from the next three, hence 28,1510.
        QVERIFY(rule.configure(1, QStringLiteral("2*3"), QStringLiteral("前2名2*3注")));
        QCOMPARE(rule.取下期预测(1), QStringLiteral("28,1510"));
        // configure replaces both the group sizes and the name; the empty name passed here stays
        // empty instead of being derived.
        QVERIFY(rule.configure(1, QStringLiteral("5*5*5*5*5"), {}));
        QCOMPARE(rule.groupCount(), 5);
        QCOMPARE(rule.groupSizes(), QList<qint32>({5, 5, 5, 5, 5}));
        QCOMPARE(rule.name(), QString());
    }

    void verify_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("forecast");
        QTest::addColumn<bool>("hit");
        // The picks rule is configured for place 1: it hits when the number in place 1, 05 here,
        // is among the forecast numbers.
        QTest::newRow("picks: drawn in place") << "champion picks" << drawOf({5}) << "01 05 07" << true;
        QTest::newRow("picks: not among") << "champion picks" << drawOf({5}) << "01 02 03" << false;
        // 05 in place 2 does not count; only place 1, holding 04, is judged.
        QTest::newRow("picks: other place") << "champion picks" << drawOf({4, 5}) << "01 05 07" << false;
        QTest::newRow("picks: ten") << "champion picks" << drawOf({10}) << "01 05 10" << true;

        // car 3 hits when the place where car 3 finishes is among the forecast numbers: drawOf({1,
        // 3}) puts it in place 2.
        QTest::newRow("car: place 2") << "car 3" << drawOf({1, 3}) << "02 04 06 08 10" << true;
        // Car 3 finishes tenth here, and place 10 is listed as 10.
        QTest::newRow("car: place 10")
            << "car 3" << drawOf({1, 2, 4, 5, 6, 7, 8, 9, 10, 3}) << "02 04 06 08 10" << true;
        // First place is not among 02 04 06 08 10, so this is a miss.
        QTest::newRow("car: finishes first") << "car 3" << drawOf({3}) << "02 04 06 08 10" << false;
        QTest::newRow("car 10 in place 1") << "car 10" << drawOf({10}) << "01 02 03 04 05" << true;
        // Places 11 to 15 cannot occur in a ten-number draw, so they cannot hit.
        QTest::newRow("car: place beyond the list") << "car 3" << drawOf({3}) << "11 12 13 14 15" << false;
        // A forecast shorter than the configured five numbers is still judged by what it lists.
        QTest::newRow("car: short forecast") << "car 3" << drawOf({1, 3}) << "02" << true;

        // first five hits when the forecast number stands anywhere in places 1 to 5; in place 6 it
        // misses.
        QTest::newRow("single: fifth") << "first five" << drawOf({1, 2, 3, 4, 7}) << "07" << true;
        QTest::newRow("single: sixth") << "first five" << drawOf({1, 2, 3, 4, 5, 7}) << "07" << false;
        QTest::newRow("single: ten") << "first five" << drawOf({10}) << "10" << true;

        // Each of the first three places must be in the group at the same position: 5 in 1 2 5 8
        // 10, 3 in 2 3 5 6 9, and 7 in 2 3 6 7 8.
        QTest::newRow("combo: 5 3 7") << "combo 5*5*5" << drawOf({5, 3, 7}) << "125810,23569,23678" << true;
        QTest::newRow("combo: 1 first") << "combo 5*5*5" << drawOf({1, 3, 7}) << "125810,23569,23678" << true;
        // 10 must be recognised as a whole number within the first group.
        QTest::newRow("combo: 10 first")
            << "combo 5*5*5" << drawOf({10, 3, 7}) << "125810,23569,23678" << true;
        QTest::newRow("combo: 4 first")
            << "combo 5*5*5" << drawOf({4, 3, 7}) << "125810,23569,23678" << false;
        // 1 belongs to the first group but not the second, so it misses in place 2.
        QTest::newRow("combo: 1 second")
            << "combo 5*5*5" << drawOf({5, 1, 7}) << "125810,23569,23678" << false;
        // Places after the third are not looked at.
        QTest::newRow("combo: places after the groups")
            << "combo 5*5*5" << drawOf({5, 3, 7, 1, 4}) << "125810,23569,23678" << true;
        // The group 2510 holds 2, 5 and 10 only, so the digit 1 inside 10 must not match a drawn
        // 01.
        QTest::newRow("combo: 1 does not match 10")
            << "combo 5*5*5" << drawOf({1, 3, 7}) << "2510,23569,23678" << false;
        // Two groups for a three-group rule make the forecast a miss.
        QTest::newRow("combo: too few groups")
            << "combo 5*5*5" << drawOf({5, 3, 7}) << "125810,23569" << false;

        // 单 and 双 are the words the row names give as odd and even; the forecast is a single word
        // judged against place 1.
        QTest::newRow("odd: 07") << "champion odd/even" << drawOf({7}) << "单" << true;
        QTest::newRow("even: 10") << "champion odd/even" << drawOf({10}) << "双" << true;
        QTest::newRow("even: 07") << "champion odd/even" << drawOf({7}) << "双" << false;
        // Place 3 holding 05 counts as 小 and 06 as 大; a word from the other pair, 双, does not hit.
        QTest::newRow("small: 05") << "third small/big" << drawOf({1, 2, 5}) << "小" << true;
        QTest::newRow("big: 06") << "third small/big" << drawOf({1, 2, 6}) << "大" << true;
        QTest::newRow("small/big: other word") << "third small/big" << drawOf({1, 2, 6}) << "双" << false;
        // The sum rows add places 1 and 2: 03 + 08 = 11 is odd, 04 + 10 = 14 even, 01 + 04 = 5
        // small, and 01 + 05 = 6 and 10 + 09 = 19 big.
        QTest::newRow("sum 11 odd") << "sum odd/even" << drawOf({3, 8}) << "单" << true;
        QTest::newRow("sum 14 even") << "sum odd/even" << drawOf({4, 10}) << "双" << true;
        QTest::newRow("sum 5 small") << "sum small/big" << drawOf({1, 4}) << "小" << true;
        QTest::newRow("sum 6 big") << "sum small/big" << drawOf({1, 5}) << "大" << true;
        QTest::newRow("sum 19 big") << "sum small/big" << drawOf({10, 9}) << "大" << true;

        // A list shorter than the places looked at never hits, and nothing past it is read.
        const QStringList shortList = {QStringLiteral("01")};
        QTest::newRow("short: picks") << "champion picks" << QStringList() << "01 02 03" << false;
        // 00 names no drawable number, and the one-entry list lacks places 2 to 5.
        QTest::newRow("short: single") << "first five" << shortList << "00" << false;
        QTest::newRow("short: combo") << "combo 5*5*5" << shortList << "125810,23569,23678" << false;
        QTest::newRow("short: place word") << "third small/big" << shortList << "小" << false;
        QTest::newRow("short: sum word") << "sum small/big" << shortList << "小" << false;
    }
    void verify()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, numbers);
        QFETCH(QString, forecast);
        QFETCH(bool, hit);
        RandomGenerator random;
        // Seed 42 lets the final check show that judging leaves the generator's state untouched.
        random.seed(42);
        const auto configured = ruleFor(rule, random);
        QVERIFY(configured);
        QCOMPARE(configured->验证预测(numbers, forecast), hit);
        QCOMPARE(random.state(), 42u);
    }

    void configureNamesAndLayout()
    {
        RandomGenerator random;
        RulePrototypes prototypes(random);

        // With an empty name, the name is derived from place, count and periods; periods 0 is
        // replaced by 3, which shows in the name as well.
        QVERIFY(prototypes.placePicks.configure(2, 4, {}, 0));
        QCOMPARE(prototypes.placePicks.name(), QStringLiteral("亚军4胆3期"));
        QCOMPARE(prototypes.placePicks.periods(), 3);
        QCOMPARE(prototypes.placePicks.layout(), 2);
        // A given name is kept as it is, and periods 2 is stored.
        QVERIFY(prototypes.placePicks.configure(1, 5, QStringLiteral("冠军5胆"), 2));
        QCOMPARE(prototypes.placePicks.name(), QStringLiteral("冠军5胆"));
        QCOMPARE(prototypes.placePicks.periods(), 2);
        // Place 4 adds no place word to the derived name, leaving only count and periods.
        QVERIFY(prototypes.placePicks.configure(4, 5, {}, 1));
        QCOMPARE(prototypes.placePicks.name(), QStringLiteral("5胆1期"));

        // The car name is derived from the car number alone; periods 0 again becomes 3, and the
        // layout is 2 as for placePicks.
        QVERIFY(prototypes.carPosition.configure(3, 5, {}, 0));
        QCOMPARE(prototypes.carPosition.name(), QStringLiteral("3号车位置"));
        QCOMPARE(prototypes.carPosition.periods(), 3);
        QCOMPARE(prototypes.carPosition.layout(), 2);

        // The group text is split at * into sizes kept in order; without a periods argument the
        // combo has 3 periods and layout 2.
        QVERIFY(prototypes.topNCombo.configure(1, QStringLiteral("3*2"), QStringLiteral("前2名3*2注")));
        QCOMPARE(prototypes.topNCombo.groupSizes(), QList<qint32>({3, 2}));
        QCOMPARE(prototypes.topNCombo.periods(), 3);
        QCOMPARE(prototypes.topNCombo.layout(), 2);

        // These kinds keep the periods and layout they were built with.
        QVERIFY(prototypes.singleNumber.configure(1, 5, QStringLiteral("前5独胆")));
        QVERIFY(prototypes.placeOddEven.configure(10, QStringLiteral("10号单双")));
        QVERIFY(prototypes.placeBigSmall.configure(1, QStringLiteral("冠军大小")));
        QVERIFY(prototypes.sumOddEven.configure(1, 2, QStringLiteral("冠亚和值单双")));
        QVERIFY(prototypes.sumBigSmall.configure(1, 2, QStringLiteral("冠亚和值大小")));
        for (const ForecastRule *rule :
            std::initializer_list<const ForecastRule *> {&prototypes.singleNumber, &prototypes.placeOddEven,
                &prototypes.placeBigSmall, &prototypes.sumOddEven, &prototypes.sumBigSmall}) {
            QCOMPARE(rule->periods(), 3);
            QCOMPARE(rule->layout(), 1);
        }
        QCOMPARE(prototypes.placeOddEven.name(), QStringLiteral("10号单双"));
    }

    void clonesShareNothing()
    {
        RandomGenerator random;
        RulePrototypes prototypes(random);
        // Prototypes are configured, cloned, then reconfigured; the clones must keep the settings
        // they had when cloned.
        prototypes.placePicks.configure(1, 5, {}, 2);
        prototypes.topNCombo.configure(1, QStringLiteral("5*5*5"), QStringLiteral("前3名5*5*5注"));
        const auto picks = prototypes.placePicks.clone();
        const auto combo = prototypes.topNCombo.clone();

        prototypes.placePicks.configure(3, 2, QStringLiteral("季军2胆"), 1);
        prototypes.topNCombo.configure(1, QStringLiteral("2*3"), QStringLiteral("前2名2*3注"));

        // The derived name reflects periods 2, as configured before the clone was made.
        QCOMPARE(picks->name(), QStringLiteral("冠军5胆2期"));
        QCOMPARE(picks->periods(), 2);
        QCOMPARE(picks->layout(), 2);
        QCOMPARE(picks->取下期预测(1), QStringLiteral("01 02 05 08 10"));
        // The clone keeps its concrete type, so the cast to TopNComboRule succeeds.
        const auto *comboKind = dynamic_cast<const TopNComboRule *>(combo.get());
        QVERIFY(comboKind);
        QCOMPARE(comboKind->groupSizes(), QList<qint32>({5, 5, 5}));
        QCOMPARE(combo->name(), QStringLiteral("前3名5*5*5注"));
        QCOMPARE(combo->取下期预测(1), QStringLiteral("125810,23569,23678"));
    }

    void refusesWhatCannotBeForecast_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("forecastable");
        // placePicks takes a place and a count: both must lie within 1 to 10.
        QTest::newRow("picks: ten") << "picks" << 1 << 10 << "" << true;
        QTest::newRow("picks: none") << "picks" << 1 << 0 << "" << false;
        QTest::newRow("picks: eleven") << "picks" << 1 << 11 << "" << false;
        QTest::newRow("picks: place 11") << "picks" << 11 << 5 << "" << false;
        QTest::newRow("car: 10") << "car" << 10 << 5 << "" << true;
        QTest::newRow("car: 0") << "car" << 0 << 5 << "" << false;
        QTest::newRow("car: 11") << "car" << 11 << 5 << "" << false;
        // Ten groups fill all ten places; an eleventh group exceeds them.
        QTest::newRow("combo: ten places") << "combo" << 1 << 0 << "1*1*1*1*1*1*1*1*1*10" << true;
        QTest::newRow("combo: eleven places") << "combo" << 1 << 0 << "1*1*1*1*1*1*1*1*1*1*1" << false;
        // Each group needs 1 to 10 numbers; 99999999999 does not fit in qint32 and must be refused
        // as well.
        QTest::newRow("combo: group of 0") << "combo" << 1 << 0 << "5*0*5" << false;
        QTest::newRow("combo: group of 11") << "combo" << 1 << 0 << "5*11" << false;
        QTest::newRow("combo: huge group") << "combo" << 1 << 0 << "99999999999*1" << false;
        // For a place word rule the place must lie within 1 to 10.
        QTest::newRow("place word: 10") << "place word" << 10 << 0 << "" << true;
        QTest::newRow("place word: 0") << "place word" << 0 << 0 << "" << false;
        QTest::newRow("place word: 11") << "place word" << 11 << 0 << "" << false;
        // The sum rule takes a first place and a number of places: 9 with 2 covers places 9 and
        // 10, 10 with 2 would need place 11, and 0 places is refused.
        QTest::newRow("sum: places 9 and 10") << "sum" << 9 << 2 << "" << true;
        QTest::newRow("sum: past the tenth") << "sum" << 10 << 2 << "" << false;
        QTest::newRow("sum: no places") << "sum" << 1 << 0 << "" << false;
        // singleNumber takes a first place and a count: 6 and 5 reach exactly place 10, while 6
        // and 6 would reach place 11.
        QTest::newRow("single: 6..10") << "single" << 6 << 5 << "" << true;
        QTest::newRow("single: past the tenth") << "single" << 6 << 6 << "" << false;
        // 2 plus the qint32 maximum does not fit in 32 bits, and this count must be refused.
        QTest::newRow("single: huge count")
            << "single" << 2 << std::numeric_limits<qint32>::max() << "" << false;
    }
    void refusesWhatCannotBeForecast()
    {
        QFETCH(QString, kind);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, groups);
        QFETCH(bool, forecastable);
        RandomGenerator random;
        RulePrototypes prototypes(random);
        // rule points into prototypes, which lives until the end of this function.
        ForecastRule *rule = nullptr;
        bool configured = false;
        if (kind == QLatin1String("picks")) {
            configured = prototypes.placePicks.configure(first, second, {}, 3);
            rule = &prototypes.placePicks;
        } else if (kind == QLatin1String("car")) {
            configured = prototypes.carPosition.configure(first, second, {}, 3);
            rule = &prototypes.carPosition;
        } else if (kind == QLatin1String("combo")) {
            configured = prototypes.topNCombo.configure(first, groups, {});
            rule = &prototypes.topNCombo;
        } else if (kind == QLatin1String("place word")) {
            configured = prototypes.placeOddEven.configure(first, {});
            rule = &prototypes.placeOddEven;
        } else if (kind == QLatin1String("sum")) {
            configured = prototypes.sumBigSmall.configure(first, second, {});
            rule = &prototypes.sumBigSmall;
        } else {
            configured = prototypes.singleNumber.configure(first, second, {});
            rule = &prototypes.singleNumber;
        }
        // configure's return value and forecastable() must agree on every row.
        QCOMPARE(configured, forecastable);
        QCOMPARE(rule->forecastable(), forecastable);
        // Whatever the parameters, forecasting and judging end without reading past the list.
        const QString forecast = rule->取下期预测(1);
        // An empty draw is judged a miss even for refused configurations.
        QVERIFY(!rule->验证预测(QStringList(), forecast));
        // Refused rules must not hit even a full ten-number draw.
        if (!forecastable)
            QVERIFY(!rule->验证预测(drawOf({}), forecast));
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
