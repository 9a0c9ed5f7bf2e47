/*
 * Builds the texts a screen reader reads for the window's controls, and sets a control's name and
 * description only when they change.
 */
#include "AccessibleText.h"

#include <QWidget>

namespace marovane {

QString placeName(int place)
{
    static const QStringList names {QStringLiteral("冠军"), QStringLiteral("亚军"), QStringLiteral("第三名"),
        QStringLiteral("第四名"), QStringLiteral("第五名"), QStringLiteral("第六名"),
        QStringLiteral("第七名"), QStringLiteral("第八名"), QStringLiteral("第九名"),
        QStringLiteral("第十名")};
    // Places below one or past ten use the 第%1名 pattern; for example, 11 gives 第11名.
    return place >= 1 && place <= names.size() ? names.at(place - 1) : QStringLiteral("第%1名").arg(place);
}

QString placedNumbers(const QStringList &numbers)
{
    QStringList parts;
    for (qsizetype k = 0; k < numbers.size(); ++k)
        parts << (placeName(int(k + 1)) + u' ' + numbers.at(k)).trimmed();
    return parts.join(u' ');
}

QString countdownName(const QString &shownText)
{
    // A text that starts with a digit is taken to be a running countdown.
    const bool isTime = !shownText.isEmpty() && shownText.at(0).isDigit();
    if (isTime)
        return QStringLiteral("开奖剩余时间 ") + shownText;
    // "正在开奖……": the dots are for the eye.
    QString words = shownText;
    while (words.endsWith(u'…') || words.endsWith(u'.'))
        words.chop(1);
    return words;
}

void nameControl(QWidget *control, const QString &name, const QString &description)
{
    // Each change is an event to the screen reader; an unchanged name sends none.
    if (control->accessibleName() != name)
        control->setAccessibleName(name);
    // An empty description leaves the control's current description in place.
    if (!description.isEmpty() && control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

} // namespace marovane
