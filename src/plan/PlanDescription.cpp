#include "PlanDescription.h"

#include "common/PlaceWords.h"
#include "common/TextUtil.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace marovane {

namespace {

// A car's position plan forecasts this many places.
constexpr qint32 carPlaces = 5;

QRegularExpression wholeName(const QString &shape)
{
    QRegularExpression pattern(QRegularExpression::anchoredPattern(shape));
    pattern.optimize();
    return pattern;
}

// The shapes of plan names, tried in this order; the first that matches the whole name decides, and
// a name of none of them is the default plan or nothing. \d stays ASCII-only (no Unicode properties),
// as names are written with ASCII digits.
struct Shapes
{
    Shapes()
    {
        using PlaceWords::letter;
        const QString letters = QStringList {letter(1), letter(2), letter(3)}.join(u'|');
        const QString words = PlanDescription::wordText(PlanDescription::Word::oddEven) + u'|'
            + PlanDescription::wordText(PlanDescription::Word::bigSmall);
        const QString suffix = PlaceWords::suffix();
        // (冠|亚|季)军(\d+)胆(?:(\d+)期)?
        placePicks = wholeName(QStringLiteral("(%1)%2(\\d+)胆(?:(\\d+)期)?").arg(letters, suffix));
        topCombo = wholeName(QStringLiteral("前(\\d+)名((?:\\d+\\*)+\\d)注"));
        carPosition = wholeName(QStringLiteral("(\\d+)号车位置"));
        // (\d+|冠|亚|季)(?:号|军)(单双|大小)(?:\d+期)?
        placeWord
            = wholeName(QStringLiteral("(\\d+|%1)(?:号|%2)(%3)(?:\\d+期)?").arg(letters, suffix, words));
        // (冠亚)和值(单双|大小)
        sumWord = wholeName(QStringLiteral("(%1)和值(%2)").arg(letter(1) + letter(2), words));
    }

    QRegularExpression placePicks;
    QRegularExpression topCombo;
    QRegularExpression carPosition;
    QRegularExpression placeWord;
    QRegularExpression sumWord;
};

// Compiled once, on the first name read.
const Shapes &shapes()
{
    static const Shapes compiled;
    return compiled;
}

PlanDescription::Word wordOf(const QString &text)
{
    return text == PlanDescription::wordText(PlanDescription::Word::oddEven)
        ? PlanDescription::Word::oddEven
        : PlanDescription::Word::bigSmall;
}

// Places first .. first + count - 1 all lie within the ten places of a draw.
bool placesInRange(qint32 first, qint32 count)
{
    return first >= 1 && count >= 1 && qint64(first) + count - 1 <= 10;
}

// A count of distinct numbers (or places) from 1 to 10 that can be filled.
bool countInRange(qint32 count)
{
    return count >= 1 && count <= 10;
}

// Whether the rule the description configures can be forecast, as the rule itself judges it.
bool forecastable(const PlanDescription &plan)
{
    using Kind = PlanDescription::Kind;
    switch (plan.kind) {
    case Kind::placePicks:
        return placesInRange(plan.place, 1) && countInRange(plan.count);
    case Kind::topCombo:
        return placesInRange(plan.place, qint32(qMin<qsizetype>(plan.groupSizes.size(), 11)))
            && std::all_of(plan.groupSizes.cbegin(), plan.groupSizes.cend(), countInRange);
    case Kind::carPosition:
        return countInRange(plan.car) && countInRange(plan.count);
    case Kind::placeWord:
        return placesInRange(plan.place, 1);
    case Kind::sumWord:
    case Kind::singleNumber:
        return placesInRange(plan.place, plan.count);
    }
    return false;
}

} // namespace

PlanDescription PlanDescription::placePicks(qint32 place, qint32 count)
{
    PlanDescription plan;
    plan.kind = Kind::placePicks;
    plan.place = place;
    plan.count = count;
    return plan;
}

PlanDescription PlanDescription::topCombo(const QList<qint32> &groupSizes)
{
    PlanDescription plan;
    plan.kind = Kind::topCombo;
    plan.place = 1;
    plan.groupSizes = groupSizes;
    return plan;
}

PlanDescription PlanDescription::carPosition(qint32 car)
{
    PlanDescription plan;
    plan.kind = Kind::carPosition;
    plan.car = car;
    plan.count = carPlaces;
    return plan;
}

PlanDescription PlanDescription::placeWord(qint32 place, bool byWord, Word word)
{
    PlanDescription plan;
    plan.kind = Kind::placeWord;
    plan.place = place;
    plan.placeByWord = byWord;
    plan.word = word;
    return plan;
}

PlanDescription PlanDescription::sumWord(Word word)
{
    // 冠亚: the first two places.
    PlanDescription plan;
    plan.kind = Kind::sumWord;
    plan.place = 1;
    plan.count = 2;
    plan.word = word;
    return plan;
}

PlanDescription PlanDescription::defaultPlan()
{
    PlanDescription plan;
    plan.kind = Kind::singleNumber;
    plan.place = 1;
    plan.count = 5;
    return plan;
}

std::optional<PlanDescription> PlanDescription::parse(const QString &name)
{
    const Shapes &shape = shapes();
    std::optional<PlanDescription> plan;
    QRegularExpressionMatch match;
    if ((match = shape.placePicks.match(name)).hasMatch()) {
        // A count of 0 means 3; a trailing N期 is accepted and not used.
        const qint32 count = wholeNumber(match.captured(2));
        plan = placePicks(PlaceWords::placeOfLetter(match.captured(1)), count == 0 ? 3 : count);
    } else if ((match = shape.topCombo.match(name)).hasMatch()) {
        // The number after 前 is not used: the group sizes decide how many places are covered.
        QList<qint32> sizes;
        for (const QString &piece : cutText(match.captured(2), QStringLiteral("*")))
            sizes.append(wholeNumber(piece));
        plan = topCombo(sizes);
    } else if ((match = shape.carPosition.match(name)).hasMatch()) {
        plan = carPosition(wholeNumber(match.captured(1)));
    } else if ((match = shape.placeWord.match(name)).hasMatch()) {
        // 号 and 军 may follow a word and a number alike; a trailing N期 is accepted and not used.
        const qint32 byWord = PlaceWords::placeOfLetter(match.captured(1));
        plan = placeWord(
            byWord != 0 ? byWord : wholeNumber(match.captured(1)), byWord != 0, wordOf(match.captured(2)));
    } else if ((match = shape.sumWord.match(name)).hasMatch()) {
        plan = sumWord(wordOf(match.captured(2)));
    } else if (name == defaultName()) {
        // The single-number plan goes by its exact name.
        plan = defaultPlan();
    }
    if (plan && !forecastable(*plan))
        return std::nullopt;
    return plan;
}

QString PlanDescription::name() const
{
    switch (kind) {
    case Kind::placePicks: {
        const QString placeWord = PlaceWords::word(place);
        return placeWord.isEmpty() ? QString() : placeWord + QString::number(count) + QStringLiteral("胆");
    }
    case Kind::topCombo:
        return QStringLiteral("前") + QString::number(groupSizes.size()) + QStringLiteral("名") + groupsText()
            + QStringLiteral("注");
    case Kind::carPosition:
        return QString::number(car) + QStringLiteral("号车位置");
    case Kind::placeWord: {
        if (!placeByWord)
            return QString::number(place) + QStringLiteral("号") + wordText(word);
        const QString placeWord = PlaceWords::word(place);
        return placeWord.isEmpty() ? QString() : placeWord + wordText(word);
    }
    case Kind::sumWord: {
        if (count < 1 || count > PlaceWords::wordCount)
            return {};
        QString places;
        for (qint32 i = 0; i < count; ++i)
            places += PlaceWords::letter(place + i);
        return places.size() == count ? places + QStringLiteral("和值") + wordText(word) : QString();
    }
    case Kind::singleNumber:
        return *this == defaultPlan() ? defaultName() : QString();
    }
    return {};
}

bool PlanDescription::valid() const
{
    const std::optional<PlanDescription> read = parse(name());
    return read && *read == *this;
}

QString PlanDescription::groupsText() const
{
    QStringList sizes;
    for (const qint32 size : groupSizes)
        sizes.append(QString::number(size));
    return sizes.join(u'*');
}

QString PlanDescription::wordText(Word word)
{
    switch (word) {
    case Word::oddEven:
        return QStringLiteral("单双");
    case Word::bigSmall:
        return QStringLiteral("大小");
    case Word::none:
        break;
    }
    return {};
}

} // namespace marovane
