/*
 * Paints a history row's numbers cell as ten rounded tiles over the row background and selection
 * that the style draws. The tiles are coloured by the number each one shows. A text that does not
 * split into exactly ten comma-separated parts gets the base delegate's plain painting instead.
 */
#include "HistoryDelegate.h"

#include "NumberColours.h"
#include "common/TextUtil.h"

#include <QApplication>
#include <QPainter>

namespace marovane {

void HistoryDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QStringList parts = cutText(index.data().toString(), QStringLiteral(","));
    // A text with nine or eleven parts, for example, falls through to plain text rather than to a
    // partial row of tiles.
    if (parts.size() != 10) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Row background and selection as the style draws them, without the text.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(1, 2, -1, -2);
    // Each tile takes a tenth of the width, but never less than 8 px. For example, 200 px gives
    // step 20: tiles 19 px wide with a 1 px gap between them.
    const int step = qMax(8, area.width() / 10);
    const int tileWidth = step - 1;
    QFont font = option.font;
    // The pixel size is the area height minus 3, bounded to 8..11. For example, a 16 px area gives
    // 11 and a 9 px area gives 8.
    font.setPixelSize(qMax(8, qMin(11, area.height() - 3)));
    font.setBold(true);
    painter->setFont(font);
    for (int k = 0; k < 10; ++k) {
        const QRectF tile(area.left() + k * step, area.top(), tileWidth, area.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(numberColour(parts[k]));
        painter->drawRoundedRect(tile, 2.5, 2.5);
        painter->setPen(numberTextColour(parts[k]));
        painter->drawText(tile, Qt::AlignCenter, parts[k]);
    }
    painter->restore();
}

} // namespace marovane
