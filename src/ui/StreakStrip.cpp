/*
 * Draws a plan's streak figures on the left and its recent outcomes as coloured cells on the
 * right. setStreaks keeps a copy in `shown`, puts the same figures plus the outcomes as text into
 * the tool tip and the accessible description, and asks for a repaint; paintEvent then draws only
 * from that copy. The static figures() and recentText() give the painted strip and the tool tip
 * one wording.
 */
#include "StreakStrip.h"

#include <QPainter>

namespace marovane {

namespace {

constexpr int cellWidth = 15;
constexpr int cellGap = 2;
const QColor hitColour(0x2e, 0x9d, 0x5b);
const QColor missColour(0xd9, 0x40, 0x2a);

QString outcomeWord(RecordState state)
{
    return state == RecordState::hit ? QStringLiteral("中") : QStringLiteral("挂");
}

} // namespace

StreakStrip::StreakStrip(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle before drawing anything, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Starts from empty streaks, so the tool tip and accessible description already hold the texts
    // before any plan is shown.
    setStreaks({});
}

void StreakStrip::setStreaks(const PlanStreaks &streaks)
{
    shown = streaks;
    const QString text = figures(streaks) + QStringLiteral("，") + recentText(streaks);
    setToolTip(text);
    setAccessibleDescription(text);
    update();
}

QString StreakStrip::figures(const PlanStreaks &streaks)
{
    return QStringLiteral("中%1 挂%2 当前连挂%3 最长连挂%4")
        .arg(streaks.hits)
        .arg(streaks.misses)
        .arg(streaks.currentMisses)
        .arg(streaks.longestMisses);
}

QString StreakStrip::recentText(const PlanStreaks &streaks)
{
    QString text = QStringLiteral("近%1期 ").arg(streaks.recent.size());
    for (const RecordState state : streaks.recent)
        text += outcomeWord(state);
    return text;
}

void StreakStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xfb, 0xfc, 0xfe));
    painter.setPen(QColor(0xe1, 0xe6, 0xee));
    painter.drawLine(0, 0, width(), 0);

    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(0x1f, 0x2a, 0x44));
    const QRect textArea(8, 0, width(), height());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, figures(shown));

    // The cells stand at the right edge, the newest outcome last.
    const int cells = int(shown.recent.size());
    const int cellHeight = qMin(18, height() - 8);
    // The full row of recentCount cells, with gaps only between cells, ends 8 px from the right
    // edge. Missing cells move the start right, so the newest cell always ends at width - 8. For
    // example, with a width of 400, a recentCount of 20 and 5 cells: x = 400 - 8 - 340 + 2 = 54,
    // then 54 + 15 * 17 = 309, and the fifth cell ends at 309 + 4 * 17 + 15 = 392.
    int x = width() - 8 - PlanStreaks::recentCount * (cellWidth + cellGap) + cellGap;
    x += (PlanStreaks::recentCount - cells) * (cellWidth + cellGap);
    font.setPixelSize(11);
    painter.setFont(font);
    for (const RecordState state : shown.recent) {
        const QRect cell(x, (height() - cellHeight) / 2, cellWidth, cellHeight);
        painter.fillRect(cell, state == RecordState::hit ? hitColour : missColour);
        painter.setPen(Qt::white);
        painter.drawText(cell, Qt::AlignCenter, outcomeWord(state));
        x += cellWidth + cellGap;
    }
}

} // namespace marovane
