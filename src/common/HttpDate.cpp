/*
 * Reads the three HTTP date forms into Unix seconds and writes Unix seconds as IMF-fixdate.
 * parseHttpDate trims the text and tries the fixdate, RFC 850 and asctime patterns in turn; a
 * match is split into fields by capture group and checked by toUnix, which rejects impossible
 * dates and years outside 1970 to 9999. formatHttpDate builds the fixed-width fields from the UTC
 * date and time.
 */
#include "HttpDate.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>

namespace marovane {

namespace {

constexpr std::array<const char *, 12> monthNames {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char *, 7> dayNames {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// One to twelve for a known English abbreviation; 0 otherwise, which makes the QDate invalid so
// that toUnix refuses it.
int monthOf(QStringView name)
{
    for (int m = 0; m < 12; ++m) {
        if (name == QLatin1String(monthNames[m]))
            return m + 1;
    }
    return 0;
}

std::optional<qint64> toUnix(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    // 60 is a leap second; HTTP carries none, and a clock read from it would be a second off at most.
    const QTime time(hour, minute, second);
    // Each field is checked here, so a bad day, month, hour or minute gives nullopt rather than a
    // shifted time.
    if (year < 1970 || year > 9999 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

} // namespace

std::optional<qint64> parseHttpDate(QByteArrayView text)
{
    // Longer than any form: not a date, and not worth a pattern match.
    if (text.size() > 64)
        return std::nullopt;
    // Each byte becomes one character, so no input fails to convert; the trim drops surrounding
    // whitespace.
    const QString value = QString::fromLatin1(text.data(), text.size()).trimmed();
    // Anchored at both ends, so trailing text fails the match. The weekday is matched but never
    // compared with the date.
    static const QRegularExpression fixdate(QStringLiteral(
        R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\d\d) ([A-Z][a-z][a-z]) (\d{4}) (\d\d):(\d\d):(\d\d) GMT$)"));
    static const QRegularExpression rfc850(QStringLiteral(
        R"(^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\d\d)-([A-Z][a-z][a-z])-(\d\d) (\d\d):(\d\d):(\d\d) GMT$)"));
    static const QRegularExpression asctime(QStringLiteral(
        R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) ([A-Z][a-z][a-z]) ([ \d]\d) (\d\d):(\d\d):(\d\d) (\d{4})$)"));
    // The trim is needed for asctime, whose day may be a space and one digit, as in " 6".
    const auto number = [](const QRegularExpressionMatch &match, int group) {
        return match.capturedView(group).trimmed().toInt();
    };
    if (const QRegularExpressionMatch m = fixdate.match(value); m.hasMatch()) {
        return toUnix(
            number(m, 4), monthOf(m.capturedView(3)), number(m, 2), number(m, 5), number(m, 6), number(m, 7));
    }
    if (const QRegularExpressionMatch m = rfc850.match(value); m.hasMatch()) {
        // Two-digit years: as HTTP asks, one that looks more than 50 years ahead is in the past century.
        const int currentYear = QDate::currentDate().year();
        // Example: in year 2030, "94" gives 2094, more than 50 years ahead, so 1994; "25" gives
        // 2025 and stays.
        int year = currentYear / 100 * 100 + number(m, 4);
        if (year > currentYear + 50)
            year -= 100;
        return toUnix(
            year, monthOf(m.capturedView(3)), number(m, 2), number(m, 5), number(m, 6), number(m, 7));
    }
    if (const QRegularExpressionMatch m = asctime.match(value); m.hasMatch()) {
        return toUnix(
            number(m, 7), monthOf(m.capturedView(2)), number(m, 3), number(m, 4), number(m, 5), number(m, 6));
    }
    return std::nullopt;
}

QByteArray formatHttpDate(qint64 unixSeconds)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC);
    const QDate date = utc.date();
    const QTime time = utc.time();
    // dayOfWeek runs from 1 (Monday) to 7 and month from 1 to 12, hence the minus one into both
    // name tables; every field is zero-padded to its fixed width.
    return QByteArray(dayNames[date.dayOfWeek() - 1]) + ", "
        + QByteArray::number(date.day()).rightJustified(2, '0') + ' ' + monthNames[date.month() - 1] + ' '
        + QByteArray::number(date.year()).rightJustified(4, '0') + ' '
        + QByteArray::number(time.hour()).rightJustified(2, '0') + ':'
        + QByteArray::number(time.minute()).rightJustified(2, '0') + ':'
        + QByteArray::number(time.second()).rightJustified(2, '0') + " GMT";
}

} // namespace marovane
