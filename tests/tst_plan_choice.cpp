// The plans a user can choose: plan names read and written (every shape, its bounds, the names refused and
// the several spellings of one plan), the followed plans as the settings file keeps them, and the
// streaks of a plan.

#include "PlanTestSupport.h"
#include "plan/PlanChoice.h"
#include "plan/PlanDescription.h"
#include "plan/PlanEntry.h"
#include "plan/PlanSetup.h"
#include "plan/PlanStreaks.h"

#include <QTest>

using namespace marovane;
using namespace marovane::test;

// Registering both types with the meta-type system is what lets QTest::addColumn hold them as data
// columns below.
Q_DECLARE_METATYPE(QList<FollowedPlan>)
Q_DECLARE_METATYPE(PlanDescription)

namespace {

// "HMP": a hit, a miss, a pending record.
PlanEntry entryOf(const QString &states)
{
    // Any letter other than H or M gives a pending record, so "HMP" and "HMX" build the same
    // entry.
    PlanEntry entry;
    for (const QChar state : states) {
        ForecastRecord record;
        record.state = state == u'H' ? RecordState::hit
            : state == u'M'          ? RecordState::missed
                                     : RecordState::pending;
        entry.records.append(record);
    }
    return entry;
}

// Any state that is not a hit prints as M; the streak tests expect recent to hold only hits and
// misses, so no P is ever needed here.
QString statesOf(const QList<RecordState> &states)
{
    QString text;
    for (const RecordState state : states)
        text += state == RecordState::hit ? u'H' : u'M';
    return text;
}

using Word = PlanDescription::Word;

// Every field of a description, so that a failed comparison shows what differs.
QString fieldsOf(const std::optional<PlanDescription> &plan)
{
    // A refused parse prints as "refused", which no description's fields can equal, so a wrong
    // refusal fails the comparison with a readable message.
    if (!plan)
        return QStringLiteral("refused");
    // Both arrays are indexed by the enum values, so their entries must follow the order of
    // PlanDescription's kinds and words; the empty first word stands for no word.
    static const char *const kinds[] = {"picks", "combo", "car", "place word", "sum word", "single"};
    static const char *const words[] = {"", " odd/even", " big/small"};
    return QLatin1String(kinds[int(plan->kind)]) + QStringLiteral(" place ") + QString::number(plan->place)
        + QStringLiteral(" count ") + QString::number(plan->count) + QStringLiteral(" car ")
        + QString::number(plan->car) + QStringLiteral(" groups ") + plan->groupsText()
        + QLatin1String(words[int(plan->word)])
        + (plan->placeByWord ? QStringLiteral(" by word") : QString());
}

// What the engine makes of a plan registered under `name` with the title "T": its text after a
// replay of fifty draws and a live one, which shows the rule it chose, its configuration and its
// period count. Empty when the engine refuses the name.
QString replayedUnder(const QString &name)
{
    // Every call uses the same uptime and the same history, so two names give equal texts only if
    // the engine built the same rule, configuration and period count from them.
    PlanPieces rig(4321);
    // Registered with two periods and replayed with two below, so the span of each plan line also
    // shows in the returned text.
    if (!setUpPlan(rig.engine, {name, QStringLiteral("T"), 2}))
        return {};
    // The board shows the plan titled "T", the title used at registration, so the box holds this
    // plan's text and not an empty plan.
    rig.board.setup(&rig.box, QStringLiteral("T"));
    rig.history.replaceFromTable(drawTable(50, 700, 6, [](int issue) { return issue * 7 + 3; }), 50);
    rig.board.replay(2);
    return rig.box.content();
}

} // namespace

class TestPlanChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind put together from its parts, and the engine takes each name.
    void namesFromParts_data()
    {
        QTest::addColumn<PlanDescription>("plan");
        QTest::addColumn<QString>("expected");
        QTest::newRow("champion picks") << PlanDescription::placePicks(1, 5) << "冠军5胆";
        QTest::newRow("third place, ten picks") << PlanDescription::placePicks(3, 10) << "季军10胆";
        QTest::newRow("combination") << PlanDescription::topCombo({5, 5, 5}) << "前3名5*5*5注";
        QTest::newRow("combination of ten places")
            << PlanDescription::topCombo(QList<qint32>(10, 9)) << "前10名9*9*9*9*9*9*9*9*9*9注";
        QTest::newRow("car position") << PlanDescription::carPosition(10) << "10号车位置";
        QTest::newRow("runner-up odd/even")
            << PlanDescription::placeWord(2, true, Word::oddEven) << "亚军单双";
        QTest::newRow("place 10 big/small")
            << PlanDescription::placeWord(10, false, Word::bigSmall) << "10号大小";
        QTest::newRow("place 1 by number")
            << PlanDescription::placeWord(1, false, Word::oddEven) << "1号单双";
        QTest::newRow("sum odd/even") << PlanDescription::sumWord(Word::oddEven) << "冠亚和值单双";
        QTest::newRow("sum big/small") << PlanDescription::sumWord(Word::bigSmall) << "冠亚和值大小";
        QTest::newRow("single number") << PlanDescription::defaultPlan() << "前5独胆";
    }
    // A round trip: the name formats as expected, parses back to the same fields and is accepted
    // by the engine.
    void namesFromParts()
    {
        QFETCH(PlanDescription, plan);
        QFETCH(QString, expected);
        QCOMPARE(plan.name(), expected);
        QVERIFY(plan.valid());
        QCOMPARE(fieldsOf(PlanDescription::parse(expected)), fieldsOf(plan));
        QVERIFY(!replayedUnder(expected).isEmpty());
    }

    // Names read: the description of each shape at its bounds, and the canonical name written back.
    // Where several spellings say one plan, each reads as the canonical name does and the engine
    // configures the same rule from either (the title, and so the seed, being the same).
    void parse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PlanDescription>("plan");
        QTest::addColumn<QString>("canonical");
        // Without a canonical spelling the row expects the name to read back unchanged.
        const auto row = [](const char *name, const PlanDescription &plan, const char *canonical = nullptr) {
            QTest::newRow(name) << QString::fromUtf8(name) << plan
                                << QString::fromUtf8(canonical ? canonical : name);
        };
        row("冠军1胆", PlanDescription::placePicks(1, 1));
        row("亚军5胆", PlanDescription::placePicks(2, 5));
        row("季军10胆", PlanDescription::placePicks(3, 10));
        // Zero picks is taken and read as three, which is why 冠军0胆 names 冠军3胆.
        row("冠军0胆", PlanDescription::placePicks(1, 3), "冠军3胆");
        row("冠军05胆", PlanDescription::placePicks(1, 5), "冠军5胆");
        // A trailing period count is accepted but is not part of the description, so the canonical
        // name drops it.
        row("亚军3胆2期", PlanDescription::placePicks(2, 3), "亚军3胆");
        row("季军2胆3期", PlanDescription::placePicks(3, 2), "季军2胆");
        // Numbers wrap at 2^32: 4294967301 is 2^32 + 5 and reads as five picks.
        row("冠军4294967301胆", PlanDescription::placePicks(1, 5), "冠军5胆");
        // 4294967296 is 2^32, wraps to zero, and zero picks then reads as three, as in 冠军0胆.
        row("冠军4294967296胆", PlanDescription::placePicks(1, 3), "冠军3胆");
        row("前2名1*1注", PlanDescription::topCombo({1, 1}));
        row("前3名5*5*5注", PlanDescription::topCombo({5, 5, 5}));
        row("前2名10*9注", PlanDescription::topCombo({10, 9}));
        row("前10名1*2*3*4*5*6*7*8*9*9注", PlanDescription::topCombo({1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
        // The number before 名 does not decide the place count; the two groups do, so 前9名 becomes
        // 前2名.
        row("前9名5*3注", PlanDescription::topCombo({5, 3}), "前2名5*3注");
        row("前0名05*3注", PlanDescription::topCombo({5, 3}), "前2名5*3注");
        // The first group 2^32 + 5 reads as 5, and the two groups again override the 前3.
        row("前3名4294967301*5注", PlanDescription::topCombo({5, 5}), "前2名5*5注");
        row("1号车位置", PlanDescription::carPosition(1));
        row("10号车位置", PlanDescription::carPosition(10));
        row("04号车位置", PlanDescription::carPosition(4), "4号车位置");
        // 2^32 + 1 wraps to car 1.
        row("4294967297号车位置", PlanDescription::carPosition(1), "1号车位置");
        row("冠军单双", PlanDescription::placeWord(1, true, Word::oddEven));
        row("季军大小", PlanDescription::placeWord(3, true, Word::bigSmall));
        row("1号单双", PlanDescription::placeWord(1, false, Word::oddEven));
        row("10号大小", PlanDescription::placeWord(10, false, Word::bigSmall));
        // A place spelled with a word takes 军 in the canonical name even when written with 号, and
        // a number place takes 号 even when written with 军.
        row("冠号单双", PlanDescription::placeWord(1, true, Word::oddEven), "冠军单双");
        row("5军大小", PlanDescription::placeWord(5, false, Word::bigSmall), "5号大小");
        row("01号单双", PlanDescription::placeWord(1, false, Word::oddEven), "1号单双");
        row("亚军单双5期", PlanDescription::placeWord(2, true, Word::oddEven), "亚军单双");
        // 2^32 + 10 wraps to place 10.
        row("4294967306号大小", PlanDescription::placeWord(10, false, Word::bigSmall), "10号大小");
        row("冠亚和值单双", PlanDescription::sumWord(Word::oddEven));
        row("冠亚和值大小", PlanDescription::sumWord(Word::bigSmall));
        row("前5独胆", PlanDescription::defaultPlan());
    }
    // read is dereferenced only after the field comparison passes, and that comparison fails for a
    // refused name, so read-> is reached only when the name was read.
    void parse()
    {
        QFETCH(QString, name);
        QFETCH(PlanDescription, plan);
        QFETCH(QString, canonical);
        const std::optional<PlanDescription> read = PlanDescription::parse(name);
        QCOMPARE(fieldsOf(read), fieldsOf(plan));
        QCOMPARE(read->name(), canonical);
        QVERIFY(read->valid());
        QCOMPARE(fieldsOf(PlanDescription::parse(canonical)), fieldsOf(plan));
        const QString text = replayedUnder(name);
        QVERIFY(!text.isEmpty());
        // The raw spelling and the canonical one replay to identical text, which shows the engine
        // configured the same rule from both.
        QCOMPARE(replayedUnder(canonical), text);
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("one place combination") << "前1名5注";
        QTest::newRow("place 0") << "0号单双";
        QTest::newRow("car 11") << "11号车位置";
        QTest::newRow("eleven picks") << "冠军11胆";
        QTest::newRow("text around") << "x冠亚和值单双";
        QTest::newRow("no such plan") << "前6独胆";
        QTest::newRow("picks of a place without a word") << "4号5胆";
        // 2^31 wraps to a negative 32-bit value and is refused rather than clamped.
        QTest::newRow("picks wrapping negative") << "冠军2147483648胆";
        // 2^32 + 11 wraps to eleven picks, one past the bound.
        QTest::newRow("picks wrapping to 11") << "冠军4294967307胆";
        // Only the last group must be a single digit: 前2名10*9注 is read, but 5*10 is refused.
        QTest::newRow("last group of two digits") << "前2名5*10注";
        QTest::newRow("group above 10") << "前3名11*2注";
        QTest::newRow("empty group") << "前3名0*2注";
        QTest::newRow("group wrapping to 0") << "前2名4294967296*2注";
        QTest::newRow("eleven groups") << "前11名1*1*1*1*1*1*1*1*1*1*1注";
        QTest::newRow("car 0") << "0号车位置";
        QTest::newRow("car wrapping to 0") << "4294967296号车位置";
        QTest::newRow("place 11") << "11号单双";
        // 2^32 - 1 wraps to -1 as a signed value.
        QTest::newRow("place wrapping negative") << "4294967295号大小";
        QTest::newRow("no word") << "冠亚和值";
        QTest::newRow("places swapped") << "亚冠和值单双";
        QTest::newRow("sum with periods") << "冠亚和值单双3期";
        QTest::newRow("text after") << "冠军5胆3期abc";
        QTest::newRow("blank after") << "前5独胆 ";
        QTest::newRow("single with periods") << "前5独胆3期";
        QTest::newRow("full-width digit") << "５号单双";
        QTest::newRow("sign") << "+5号单双";
        QTest::newRow("periods without a number") << "冠军5胆期";
    }
    // The parser and the engine must both refuse each name.
    void refusedNames()
    {
        QFETCH(QString, name);
        QVERIFY(!PlanDescription::parse(name));
        QVERIFY(replayedUnder(name).isEmpty());
    }

    // Every description the plan chooser can put together, and those just beyond it. Its name is one
    // the engine takes whenever it is valid; it is valid exactly when that name reads back as it (冠军0胆
    // is taken, but says 冠军3胆).
    void formatterBounds()
    {
        QList<PlanDescription> plans;
        // Running n and place from -1 to 11 covers every bound of one to ten and one step beyond
        // it on each side.
        for (qint32 n = -1; n <= 11; ++n) {
            for (qint32 place = -1; place <= 11; ++place)
                plans << PlanDescription::placePicks(place, n);
            plans << PlanDescription::placeWord(n, true, Word::oddEven)
                  << PlanDescription::placeWord(n, false, Word::bigSmall) << PlanDescription::carPosition(n);
            for (qint32 size = -1; size <= 11; ++size)
                plans << PlanDescription::topCombo(QList<qint32>(qMax(n, 0), size));
            plans << PlanDescription::topCombo({n, 5}) << PlanDescription::topCombo({5, n});
        }
        plans << PlanDescription::sumWord(Word::oddEven) << PlanDescription::sumWord(Word::bigSmall)
              << PlanDescription::sumWord(Word::none) << PlanDescription::defaultPlan();
        int valid = 0;
        for (const PlanDescription &plan : std::as_const(plans)) {
            const QString name = plan.name();
            // Each name goes to a fresh rig, so no plan registered in an earlier pass is in the
            // engine when it is tried.
            const bool taken = [&name] {
                PlanPieces rig(1);
                return rig.engine.addPlan(name, name, 3);
            }();
            const std::optional<PlanDescription> read = PlanDescription::parse(name);
            // The parser and the engine must agree on every formatted name, valid or not.
            QVERIFY2(read.has_value() == taken, qPrintable(fieldsOf(plan) + u' ' + name));
            // Validity means an exact round trip: 冠军0胆 parses, but as three picks, so
            // placePicks(1, 0) counts as invalid.
            QVERIFY2(plan.valid() == (read == plan), qPrintable(fieldsOf(plan) + u' ' + name));
            // The bool adds 0 or 1 to the count.
            valid += plan.valid();
        }
        // 3 × 10 picks, 10 cars, 13 place words, 2 sums, the default, and the combinations: n groups
        // of one size (9 × 9 with a one-digit last group), {n, 5} (10) and {5, n} (9), of which {5, 5}
        // is counted three times.
        QCOMPARE(valid, 30 + 10 + 13 + 2 + 1 + 81 + 10 + 9);
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<FollowedPlan>>("plans");
        const FollowedPlan single {QStringLiteral("前5独胆"), 2};
        const FollowedPlan picks {QStringLiteral("冠军5胆"), 1};
        const FollowedPlan combo {QStringLiteral("前3名5*5*5注"), 3};
        QTest::newRow("three, in order")
            << "前5独胆:2,冠军5胆:1,前3名5*5*5注:3" << QList<FollowedPlan> {single, picks, combo};
        QTest::newRow("order kept") << "冠军5胆:1,前5独胆:2" << QList<FollowedPlan> {picks, single};
        // The fallback passed in is 2, so a missing count, a count of 9 and a non-number all read
        // as 2.
        QTest::newRow("missing and bad counts read as the fallback")
            << "前5独胆,冠军5胆:9,前3名5*5*5注:x"
            << QList<FollowedPlan> {{"前5独胆", 2}, {"冠军5胆", 2}, {"前3名5*5*5注", 2}};
        // Refused names, the empty piece and the later repeat of 冠军5胆 are passed over, the first
        // count of a repeat is the one kept, and blanks around name and count are trimmed.
        QTest::newRow("refused names and repeats passed over")
            << "前6独胆:1,冠军5胆:1,,冠军5胆:3, 前5独胆 : 2,x:1" << QList<FollowedPlan> {picks, single};
        QTest::newRow("nothing usable") << ":::,前1名5注:1" << QList<FollowedPlan> {};
        QTest::newRow("empty") << "" << QList<FollowedPlan> {};
    }
    // The second comparison reads the written text with fallback 3; any count the writer left out
    // would come back as 3 and break the round trip.
    void settings()
    {
        QFETCH(QString, text);
        QFETCH(QList<FollowedPlan>, plans);
        QCOMPARE(PlanChoice::parseSettings(text, 2), plans);
        QCOMPARE(PlanChoice::parseSettings(PlanChoice::settingsText(plans), 3), plans);
    }

    // Each round adds four distinct plans and a picks plan without a count, and the repeated 号单双
    // adds nothing.
    void longListIsCut()
    {
        QStringList pieces;
        for (int k = 1; k <= 10; ++k) {
            // Four plans a round, and a repeat that does not count.
            for (const char *word : {"号单双", "号大小", "号车位置", "号单双"})
                pieces << QString::number(k) + QString::fromUtf8(word) + QStringLiteral(":1");
            pieces << PlanDescription::placePicks(1, k).name();
        }
        const QList<FollowedPlan> plans = PlanChoice::parseSettings(pieces.join(u','), 3);
        QCOMPARE(plans.size(), PlanChoice::mostFollowed);
        // Seven full rounds give 28 plans; 8号单双 and 8号大小 make 30, so the list is cut at the
        // thirtieth distinct plan.
        QCOMPARE(plans.last().name, QStringLiteral("8号大小"));

        // Past the first hundred pieces nothing more is tried.
        const QString refused = QStringList(PlanChoice::mostRead, QStringLiteral("前6独胆:1")).join(u',');
        QVERIFY(PlanChoice::parseSettings(refused + QStringLiteral(",冠军5胆:1"), 3).isEmpty());
        QCOMPARE(
            PlanChoice::parseSettings(refused.section(u',', 1) + QStringLiteral(",冠军5胆:1"), 3).size(), 1);
    }

    // Only the default plan followed alone with one period counts; another plan, a longer list or
    // an empty one does not.
    void defaultSet()
    {
        QVERIFY(PlanChoice::isDefault({{"前5独胆", 1}}));
        QVERIFY(!PlanChoice::isDefault({{"冠军5胆", 3}}));
        QVERIFY(!PlanChoice::isDefault({{"前5独胆", 3}, {"冠军5胆", 3}}));
        QVERIFY(!PlanChoice::isDefault({}));
    }

    void streaks_data()
    {
        QTest::addColumn<QString>("states");
        QTest::addColumn<qint32>("hits");
        QTest::addColumn<qint32>("misses");
        QTest::addColumn<qint32>("current");
        QTest::addColumn<qint32>("longest");
        QTest::addColumn<QString>("recent");
        QTest::newRow("no record") << "" << 0 << 0 << 0 << 0 << "";
        // A pending record is neither a hit nor a miss and does not enter the recent list.
        QTest::newRow("pending only") << "P" << 0 << 0 << 0 << 0 << "";
        QTest::newRow("ends on misses") << "HMMMHMMP" << 2 << 5 << 2 << 3 << "HMMMHMM";
        QTest::newRow("ends on a hit") << "MMMMHP" << 1 << 4 << 0 << 4 << "MMMMH";
        // A forecast of several issues still waits after a miss: the run is not broken by it.
        QTest::newRow("pending in between") << "MPMP" << 0 << 2 << 2 << 2 << "MM";
        // Six misses, 21 hits, three misses and a pending record: the longest run is 6, the
        // current one 3, and recent keeps the last 20 of the 30 checked records, which is mid(10,
        // 20).
        const QString long30 = QStringLiteral("MMMMMMHHHHHHHHHHHHHHHHHHHHHMMMP");
        QTest::newRow("last twenty of thirty") << long30 << 21 << 9 << 3 << 6 << long30.mid(10, 20);
    }
    // QTEST fetches each expected value from the data column of that name.
    void streaks()
    {
        QFETCH(QString, states);
        const PlanStreaks streaks = PlanStreaks::of(entryOf(states));
        QTEST(streaks.hits, "hits");
        QTEST(streaks.misses, "misses");
        QTEST(streaks.currentMisses, "current");
        QTEST(streaks.longestMisses, "longest");
        QTEST(statesOf(streaks.recent), "recent");
    }
};

// A guiless main runs the tests under a core application, since no widgets are needed.
QTEST_GUILESS_MAIN(TestPlanChoice)
#include "tst_plan_choice.moc"
