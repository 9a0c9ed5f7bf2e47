#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marovane {

// What a plan name says: the rule kind it chooses and the values that configure the rule. The one
// reader (parse) and the one writer (name) of plan names; the engine registers plans through it, and
// the plan chooser and the settings file read and write names with it.
//
// A name is read as a whole and refused when anything stands before or after its shape, or when the
// rule it chooses could not be forecast (a place, car or count outside 1..10, a combination beyond the
// tenth place). Numbers in a name are read as 32-bit values that wrap, as every whole number of the
// system is.
//
// Several names may say the same (冠军05胆 and 冠军5胆, 冠军0胆 and 冠军3胆, 亚军3胆2期 and 亚军3胆,
// 前9名5*3注 and 前2名5*3注, 冠号单双 and 冠军单双, 5军单双 and 5号单双, 4294967297号车位置 and
// 1号车位置): they parse to equal descriptions, whose name() is the one canonical spelling. The plan
// itself is still its name as given (the name seeds its forecasts), so name() never stands in for a
// name someone chose.
struct PlanDescription
{
    enum class Kind {
        placePicks, // 冠军5胆: `count` numbers for `place` (1 to 3)
        topCombo, // 前3名5*5*5注: one group of `groupSizes[i]` numbers for each place from `place` on
        carPosition, // 3号车位置: `count` places for car `car`
        placeWord, // 冠军单双, 7号大小: the `word` of the number in `place`
        sumWord, // 冠亚和值单双: the `word` of the sum over `count` places from `place` on
        singleNumber, // 前5独胆: one number, a hit within `count` places from `place` on
    };
    enum class Word {
        none,
        oddEven, // 单双
        bigSmall, // 大小
    };

    Kind kind = Kind::singleNumber;
    qint32 place = 0;
    qint32 count = 0;
    qint32 car = 0;
    QList<qint32> groupSizes;
    Word word = Word::none;
    // placeWord only: the place is called by its word (冠军单双) rather than by its number (1号单双).
    bool placeByWord = false;

    // The descriptions the names of each shape give; a value outside what a name can say gives a
    // description that is not valid().
    static PlanDescription placePicks(qint32 place, qint32 count);
    static PlanDescription topCombo(const QList<qint32> &groupSizes);
    static PlanDescription carPosition(qint32 car);
    static PlanDescription placeWord(qint32 place, bool byWord, Word word);
    static PlanDescription sumWord(Word word);
    // The plan followed when nothing else is chosen, and the only single-number plan.
    static PlanDescription defaultPlan();
    // Its name (also the program's own plan name, which needs no more of this type than the text).
    static QString defaultName() { return QStringLiteral("前5独胆"); }

    // The description of a plan name the engine registers; nothing for any other name.
    static std::optional<PlanDescription> parse(const QString &name);
    // The canonical name: parse(name()) gives this description back when it is valid(). Empty when the
    // kind cannot write the values (a place word for a place above 3).
    QString name() const;
    // True when some plan name says exactly this, i.e. parse(name()) gives it back.
    bool valid() const;

    // The group sizes as the combination rule takes them: 5*5*5.
    QString groupsText() const;
    // 单双 or 大小; empty for none.
    static QString wordText(Word word);

    bool operator==(const PlanDescription &) const = default;
};

} // namespace marovane
