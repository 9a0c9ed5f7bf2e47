/*
 * Builds draw records from the service's texts and lays them out for the window. Each text is
 * checked with the static form tests or the length limit before a record takes it. A refused item
 * list leaves the pair as it was, while a refused table row leaves an empty record in the history.
 */
#include "DrawRecord.h"

#include "common/TextUtil.h"

#include <QRegularExpression>

namespace marovane {

QString DrawRecord::caption() const
{
    return QStringLiteral("当前期号：") + issue;
}

QStringList DrawRecord::placeNumbers() const
{
    // cutText drops an empty tail, so "01,02," gives two parts, then eight empty ones are
    // appended.
    QStringList places = cutText(numbers, QStringLiteral(","));
    while (places.size() > 10)
        places.removeLast();
    while (places.size() < 10)
        places.append(QString());
    return places;
}

QStringList DrawRecord::historyRow() const
{
    return {issue, numbers};
}

bool DrawRecord::isIssueText(const QString &text)
{
    // Built once, as "[0-9]{1,20}" with the current issueLimit.
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,%1}").arg(issueLimit)));
    return digits.match(text).hasMatch();
}

bool DrawRecord::isNumbersText(const QString &text)
{
    static const QRegularExpression tenNumbers(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{2}(,[0-9]{2}){9}")));
    return tenNumbers.match(text).hasMatch();
}

bool DrawPair::fillFromItems(const QStringList &items)
{
    // Items: 0 to 3 are the latest's id, issue, time and numbers, 4 its seed value, and 5 to 7 the
    // upcoming id, issue and time; item 4 is not checked because wholeNumber takes any text.
    if (items.size() != 8 || !DrawRecord::isIssueText(items[1]) || !DrawRecord::isNumbersText(items[3])
        || !DrawRecord::isIssueText(items[6]))
        return false;
    // Every check comes before the first assignment, so a failure leaves the pair untouched.
    for (const int field : {0, 2, 5, 7}) {
        if (items[field].size() > DrawRecord::fieldLimit)
            return false;
    }
    latest.recordId = items[0];
    latest.issue = items[1];
    latest.drawTime = items[2];
    latest.numbers = items[3];
    latest.seedValue = wholeNumber(items[4]);
    upcoming.recordId = items[5];
    upcoming.issue = items[6];
    upcoming.drawTime = items[7];
    return true;
}

void DrawHistory::replaceFromTable(const TextTable &table, int count)
{
    // A negative count gives an empty history; default records remain wherever a row is missing or
    // refused.
    QList<DrawRecord> fresh(qMax(count, 0));
    if (table.columns >= 5) {
        // Row r goes to index r-1, so the table's first row becomes the newest record.
        const int rows = qMin(table.rows, int(fresh.size()));
        for (int r = 1; r <= rows; ++r) {
            if (!DrawRecord::isIssueText(table.cell(r, 2)) || !DrawRecord::isNumbersText(table.cell(r, 4))
                || table.cell(r, 1).size() > DrawRecord::fieldLimit
                || table.cell(r, 3).size() > DrawRecord::fieldLimit)
                continue;
            DrawRecord &record = fresh[r - 1];
            record.recordId = table.cell(r, 1);
            record.issue = table.cell(r, 2);
            record.drawTime = table.cell(r, 3);
            record.numbers = table.cell(r, 4);
            record.seedValue = wholeNumber(table.cell(r, 5));
        }
    }
    records = std::move(fresh);
}

void DrawHistory::insertAtHead(const DrawRecord &record)
{
    records.prepend(record);
}

} // namespace marovane
