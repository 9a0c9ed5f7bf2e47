/*
 * Parses, formats, rounds, cuts and shortens texts and numbers; each function stands alone and
 * keeps no state.
 */
#include "TextUtil.h"

#include <cmath>

namespace marovane {

qint32 wholeNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n
        && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' || text[i] == u'\v'
            || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate modulo 2^32, like every other 32-bit value of the system.
    quint32 value = 0;
    // Reading stops at the first non-digit: "12ab" gives 12, "-" gives 0, and "4294967297" wraps
    // to 1.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + quint32(text[i].unicode() - u'0');
    // The minus is applied in unsigned arithmetic, so "-2147483648" gives the smallest qint32.
    return qint32(negative ? 0u - value : value);
}

QString realText(double value)
{
    return QString::asprintf("%.13g", value);
}

double roundTo(double value, int places)
{
    const double scale = std::pow(10.0, places);
    // The sign is set aside and restored at the end: -2.5 with 0 places has 2.5 scaled, floor 2, a
    // fraction of 0.5, so 3 and then -3.
    const double scaled = std::fabs(value) * scale + 1e-12;
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5)
        whole += 1.0;
    const double result = whole / scale;
    return value < 0 ? -result : result;
}

QStringList cutText(const QString &text, const QString &separator)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    if (separator.isEmpty()) {
        pieces.append(text);
        return pieces;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        pieces.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    // "a,b," gives "a" and "b"; ",a" gives "" and "a".
    if (from < text.size())
        pieces.append(text.mid(from));
    return pieces;
}

QString boundedText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit <= 0)
        return {};
    // One unit is left for the ellipsis; for "a😀b" (four units) with limit 3, kept is 2, unit 1 is
    // a high surrogate, so "a…" is returned.
    qsizetype kept = limit - 1;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("…");
}

} // namespace marovane
