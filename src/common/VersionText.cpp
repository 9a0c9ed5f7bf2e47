/*
 * Checks version texts with an anchored pattern and a length limit, and compares versions by their
 * leading decimal number alone.
 */
#include "VersionText.h"

#include <QRegularExpression>

namespace marovane {

bool isVersionText(const QString &text)
{
    static const QRegularExpression digitsAndDots(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*")));
    return text.size() <= versionTextLimit && digitsAndDots.match(text).hasMatch();
}

float versionValue(const QString &text)
{
    // Only one dot is read, so "1.2.3" gives 1.2; leading blanks match and are trimmed before
    // conversion.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = leadingNumber.match(text);
    if (!match.hasMatch())
        return 0.0f;
    return QStringView(match.capturedView(0)).trimmed().toFloat();
}

bool isNewerVersion(const QString &version, const QString &than)
{
    return versionValue(version) > versionValue(than);
}

} // namespace marovane
