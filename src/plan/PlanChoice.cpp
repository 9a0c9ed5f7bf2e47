/*
 * Turns the followed plans into a comma-separated settings value of name:periods pieces and reads
 * such a value back, keeping only names that PlanDescription::parse accepts.
 */
#include "PlanChoice.h"

#include "plan/PlanDescription.h"

#include <QSet>
#include <QStringList>

namespace marovane::PlanChoice {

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
        // The read counter only advances while the plan limit is unreached, and it counts skipped
        // pieces too.
        if (plans.size() >= mostFollowed || ++read > mostRead)
            break;
        // The last colon splits, so a piece with no colon, or one like "冠军5胆:7", keeps its name
        // and takes fallbackPeriods.
        const qsizetype colon = piece.lastIndexOf(u':');
        FollowedPlan plan;
        plan.name = (colon < 0 ? piece : piece.left(colon)).trimmed();
        bool ok = false;
        const int periods = colon < 0 ? 0 : piece.mid(colon + 1).trimmed().toInt(&ok);
        plan.periods = ok && periods >= 1 && periods <= 3 ? periods : fallbackPeriods;
        if (plan.name.isEmpty() || seen.contains(plan.name) || !PlanDescription::parse(plan.name))
            continue;
        seen.insert(plan.name);
        plans.append(plan);
    }
    return plans;
}

bool isDefault(const QList<FollowedPlan> &plans)
{
    return plans.size() == 1 && plans.first().name == PlanDescription::defaultName();
}

} // namespace marovane::PlanChoice
