#pragma once

#include <QStyledItemDelegate>

namespace marovane {

// Paints the numbers column of the history list as ten small tiles in the cars' colours; the
// item keeps the numbers text unchanged.
class HistoryDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace marovane
