#include "PlanChoice.h"

#include "plan/PlanEngine.h"
#include "rules/RandomGenerator.h"
#include "rules/RulePrototypes.h"

#include <QSet>

namespace marovane::PlanChoice {

namespace {

const QString placeWords[] = {QStringLiteral("冠"), QStringLiteral("亚"), QStringLiteral("季")};

QString oddEvenWord(bool oddEven)
{
    return oddEven ? QStringLiteral("单双") : QStringLiteral("大小");
}

} // namespace

QString placePicksName(int place, int count)
{
    if (place < 1 || place > 3)
        return {};
    return placeWords[place - 1] + QStringLiteral("军") + QString::number(count) + QStringLiteral("胆");
}

QString topComboName(const QList<int> &groupSizes)
{
    QStringList groups;
    for (const int size : groupSizes)
        groups.append(QString::number(size));
    return QStringLiteral("前") + QString::number(groupSizes.size()) + QStringLiteral("名")
        + groups.join(u'*') + QStringLiteral("注");
}

QString carPositionName(int car)
{
    return QString::number(car) + QStringLiteral("号车位置");
}

QString placeWordName(int place, bool placeWord, bool oddEven)
{
    if (placeWord) {
        if (place < 1 || place > 3)
            return {};
        return placeWords[place - 1] + QStringLiteral("军") + oddEvenWord(oddEven);
    }
    return QString::number(place) + QStringLiteral("号") + oddEvenWord(oddEven);
}

QString sumWordName(bool oddEven)
{
    return QStringLiteral("冠亚和值") + oddEvenWord(oddEven);
}

bool accepts(const QString &name)
{
    RandomGenerator random;
    RulePrototypes prototypes(random);
    PlanEngine engine(prototypes, random);
    // The name is its own title, as every followed plan is registered.
    return engine.addPlan(name, name, 3) && engine.indexOf(name) == 1;
}

QString settingsText(const QList<FollowedPlan> &plans)
{
    QStringList pieces;
    for (const FollowedPlan &plan : plans)
        pieces.append(plan.name + u':' + QString::number(plan.periods));
    return pieces.join(u',');
}

QList<FollowedPlan> parseSettings(const QString &text, qint32 fallbackPeriods)
{
    QList<FollowedPlan> plans;
    QSet<QString> seen;
    int read = 0;
    for (const QString &piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (plans.size() >= mostFollowed || ++read > mostRead)
            break;
        const qsizetype colon = piece.lastIndexOf(u':');
        FollowedPlan plan;
        plan.name = (colon < 0 ? piece : piece.left(colon)).trimmed();
        bool ok = false;
        const int periods = colon < 0 ? 0 : piece.mid(colon + 1).trimmed().toInt(&ok);
        plan.periods = ok && periods >= 1 && periods <= 3 ? periods : fallbackPeriods;
        if (plan.name.isEmpty() || seen.contains(plan.name) || !accepts(plan.name))
            continue;
        seen.insert(plan.name);
        plans.append(plan);
    }
    return plans;
}

bool isDefault(const QList<FollowedPlan> &plans)
{
    return plans.size() == 1 && plans.first().name == defaultPlan;
}

} // namespace marovane::PlanChoice
