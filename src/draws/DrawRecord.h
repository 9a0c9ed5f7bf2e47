#pragma once

#include "common/TextTable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace marovane {

// One draw of the ten-place race as the service delivers it.
struct DrawRecord
{
    QString recordId;
    QString issue;
    QString drawTime;
    QString numbers; // ten numbers in place order, separated by ","
    qint32 seedValue = 0;

    bool operator==(const DrawRecord &) const = default;

    // "当前期号：" followed by the issue.
    QString caption() const;
    // The texts for places 1 to 10 (parts after the tenth are ignored; missing parts are empty).
    QStringList placeNumbers() const;
    // The two columns of a history row: issue, numbers.
    QStringList historyRow() const;

    // The forms the service's texts must have before a record takes them, so that nothing else ever
    // reaches a label, the history list or a notification: an issue of 1 to issueLimit digits, and
    // ten two-digit numbers joined by ",".
    static constexpr qsizetype issueLimit = 20;
    // A record id or a draw time longer than this is no service's.
    static constexpr qsizetype fieldLimit = 64;
    static bool isIssueText(const QString &text);
    static bool isNumbersText(const QString &text);
};

// The latest drawn issue and the issue to come.
struct DrawPair
{
    DrawRecord latest;
    DrawRecord upcoming; // recordId, issue and drawTime only

    bool operator==(const DrawPair &) const = default;

    // Fill from the eight texts of the newest-draw call; any other count, or an issue or numbers text
    // of another form, leaves the pair untouched.
    bool fillFromItems(const QStringList &items);
};

// Recent draws, newest first (index 0 is the newest).
class DrawHistory
{
public:
    // Replace the history with exactly `count` records laid out of the table's rows, newest first.
    // Rows beyond `count` are ignored; a table of fewer than five columns fills nothing, and a row
    // whose issue or numbers text has another form leaves its record empty.
    void replaceFromTable(const TextTable &table, int count);
    void insertAtHead(const DrawRecord &record);

    int size() const { return int(records.size()); }
    bool isEmpty() const { return records.isEmpty(); }
    const DrawRecord &at(int index) const { return records.at(index); }
    const QList<DrawRecord> &all() const { return records; }
    void clear() { records.clear(); }

private:
    QList<DrawRecord> records;
};

} // namespace marovane
