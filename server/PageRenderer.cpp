/*
 * Builds the HTML page of recent draws. render writes a header naming the upcoming issue, a chart
 * section, and one block per recent draw. For the chart, topFiveCounts tallies how often each
 * number from 1 to 10 takes one of the first five places, and chartHtml turns those tallies into
 * bars, grid lines and an average line, each placed as a percentage of a rounded top value. The
 * colour table colours the balls, the bars and the axis labels alike, so index i always matches
 * number i + 1. Draw times and numbers are HTML-escaped before they enter the page.
 */
#include "PageRenderer.h"

#include <QStringList>

#include <algorithm>

namespace marovane {

namespace {

// The customary colours of the ten cars.
const char *const carColours[10] = {"#e6c700", "#0092dd", "#4b4b4b", "#ff7600", "#17c2c5", "#5234ff",
    "#9a9a9a", "#ff2600", "#780b00", "#07a300"};

// The number's text is shown as given, so "03" keeps its zero. toInt only picks the colour: text
// outside 1 to 10, or text that is not a number (toInt gives 0), gets grey.
QString ball(const QString &number)
{
    const int value = number.toInt();
    const char *colour = value >= 1 && value <= 10 ? carColours[value - 1] : "#777";
    return QStringLiteral("<span class=\"ball\" style=\"background:%1\">%2</span>")
        .arg(QLatin1String(colour), number.toHtmlEscaped());
}

const char style[] = R"(
body{margin:0;font-family:"Noto Sans CJK SC","Microsoft YaHei",sans-serif;background:#f3f5f9;color:#222}
header{background:linear-gradient(90deg,#b3151b,#e0472f);color:#fff;padding:12px 18px}
header h1{margin:0;font-size:20px;font-weight:600}
header p{margin:4px 0 0;font-size:13px;opacity:.9}
section{background:#fff;margin:12px;border-radius:8px;padding:12px 16px;box-shadow:0 1px 3px rgba(0,0,0,.12)}
h2{font-size:15px;margin:0 0 8px;color:#b3151b}
.draw{padding:6px 0;border-bottom:1px solid #eceff3}
.draw:last-child{border-bottom:0}
.meta{display:flex;justify-content:space-between;font-size:13px;color:#555;margin-bottom:4px}
.meta b{color:#222}
.balls{display:flex;flex-wrap:wrap;gap:2px}
.ball{display:inline-block;width:22px;height:22px;line-height:22px;border-radius:11px;color:#fff;text-align:center;
font-size:12px;font-weight:700;text-shadow:0 0 2px rgba(0,0,0,.5)}
.note{font-size:12px;color:#777;margin:6px 0 0}
.chart{font-size:11px;color:#888;padding:0 0 0 28px}
.legend{text-align:right;color:#b3151b;line-height:14px;margin-bottom:6px}
.legend span:before{content:"";display:inline-block;width:16px;margin:0 4px 3px 0;border-top:1px dashed #b3151b}
.plot{position:relative;height:180px;border-bottom:1px solid #ccd1d9}
.grid{position:absolute;left:0;right:0;border-top:1px solid #e4e7ec}
.grid span{position:absolute;left:-28px;width:24px;top:-7px;text-align:right;line-height:13px}
.average{position:absolute;left:0;right:0;border-top:1px dashed #b3151b;z-index:1}
.bars{position:absolute;top:0;left:0;right:0;bottom:0;display:flex;align-items:flex-end}
.bar{flex:1;height:100%;display:flex;flex-direction:column;justify-content:flex-end;align-items:center;min-width:0}
.bar span{color:#333;line-height:14px;position:relative;z-index:2;background:rgba(255,255,255,.8);padding:0 1px}
.bar i{display:block;width:62%;border-radius:3px 3px 0 0}
.numbers{display:flex}
.numbers span{flex:1;text-align:center;font-size:12px;font-weight:700;line-height:18px;min-width:0}
@media (max-width:420px){header{padding:10px 12px}section{margin:8px;padding:10px}
.ball{width:18px;height:18px;line-height:18px;border-radius:9px;font-size:10px}.meta{font-size:12px}}
)";

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `wanted`.
int roundStep(double wanted)
{
    // A wanted value of 1 or less, zero included, returns 1. For 5.75 it tries 1, 2, 5 and then
    // 10, and returns 10.
    for (int scale = 1;; scale *= 10) {
        for (const int factor : {1, 2, 5}) {
            if (factor * scale >= wanted)
                return factor * scale;
        }
    }
}

} // namespace

// Always returns ten counts, at index number - 1. Only the first five comma-separated places of a
// draw count. A draw with fewer places adds fewer, and values outside 1 to 10 are skipped.
QList<int> PageRenderer::topFiveCounts(const QList<StoredDraw> &draws)
{
    QList<int> counts(10, 0);
    for (const StoredDraw &draw : draws) {
        const QStringList places = draw.numbers.split(QLatin1Char(','));
        for (int place = 0; place < 5 && place < places.size(); ++place) {
            const int number = places.at(place).toInt();
            if (number >= 1 && number <= 10)
                ++counts[number - 1];
        }
    }
    return counts;
}

// Reads counts.at(0) to at(9), so counts must hold at least ten entries.
QString PageRenderer::chartHtml(const QList<int> &counts, int drawCount)
{
    // Four grid steps of a round size, with room above the tallest bar and the average line.
    const int tallest = std::max(*std::max_element(counts.begin(), counts.end()), (drawCount + 1) / 2);
    // Half the draws, rounded up, goes into the tallest value so the average line stays inside the
    // plot. Example: 30 draws with a top count of 20 gives tallest 20 and 20 × 1.15 / 4 = 5.75,
    // which rounds to a step of 10. With no draws, tallest is 0, the step is 1 and the top is 4,
    // so percent never divides by zero.
    const int gridStep = roundStep(tallest * 1.15 / 4);
    // Every bar and line height is a share of this value. In the example, a count of 20 against 40
    // becomes "50.00%".
    const int highest = gridStep * 4;
    const auto percent
        = [&](double value) { return QString::number(100.0 * value / highest, 'f', 2) + u'%'; };

    // Bars and labels are laid out by the page, not scaled with a picture, so the text keeps its
    // size in a view of any width.
    // The average's label stands above the plot, where no bar's count can run into it.
    QString html = QStringLiteral("<div class=\"chart\" role=\"img\" aria-label=\"前五名出现次数\">"
                                  "<div class=\"legend\"><span>平均 %1</span></div><div class=\"plot\">")
                       .arg(drawCount / 2.0, 0, 'g', 4);
    // Five lines, from 0 up to the top, each labelled with its count.
    for (int step = 0; step <= 4; ++step) {
        html += QStringLiteral("<div class=\"grid\" style=\"bottom:%1\"><span>%2</span></div>")
                    .arg(percent(gridStep * step))
                    .arg(gridStep * step);
    }
    // Half of the draws is what a fair draw gives each number on average.
    html += QStringLiteral("<div class=\"average\" style=\"bottom:%1\"></div>").arg(percent(drawCount / 2.0));
    html += QStringLiteral("<div class=\"bars\">");
    // Each bar shows its count above a coloured block whose height is that count's percentage.
    for (int i = 0; i < 10; ++i) {
        html += QStringLiteral(
            "<div class=\"bar\"><span>%1</span><i style=\"height:%2;background:%3\"></i></div>")
                    .arg(counts.at(i))
                    .arg(percent(counts.at(i)), QLatin1String(carColours[i]));
    }
    html += QStringLiteral("</div></div><div class=\"numbers\">");
    // Labels are two digits, so 1 reads "01".
    for (int i = 0; i < 10; ++i) {
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(QLatin1String(carColours[i]))
                    .arg(i + 1, 2, 10, QLatin1Char('0'));
    }
    return html + QStringLiteral("</div></div>");
}

QString PageRenderer::render(const QList<StoredDraw> &recent, const StoredDraw &upcoming)
{
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                                  "<title>开奖走势</title><style>%1</style></head><body>")
                       .arg(QLatin1String(style));
    html += QStringLiteral("<header><h1>开奖走势</h1>");
    // The next-draw line appears only when the upcoming issue is positive.
    if (upcoming.issue > 0) {
        html += QStringLiteral("<p>下期期号 %1 · 开奖时间 %2</p>")
                    .arg(upcoming.issue)
                    .arg(upcoming.drawTime.toHtmlEscaped());
    }
    html += QStringLiteral("</header>");

    html += QStringLiteral("<section><h2>近 %1 期前五名出现次数</h2>").arg(recent.size());
    // The chart uses every draw in recent, while the list below shows at most tableRows of them.
    html += chartHtml(topFiveCounts(recent), int(recent.size()));
    html
        += QStringLiteral("<p class=\"note\">每个号码在第一至第五名出现的期数；虚线为平均值。</p></section>");

    // One block per draw rather than a table, so the page reads well in a narrow view too.
    html += QStringLiteral("<section><h2>最近开奖</h2>");
    // mid returns the whole list when recent holds fewer than tableRows draws.
    for (const StoredDraw &draw : recent.mid(0, tableRows)) {
        QString balls;
        // Each comma-separated part becomes one ball, whether or not it is a valid number.
        for (const QString &number : draw.numbers.split(QLatin1Char(',')))
            balls += ball(number);
        html += QStringLiteral("<div class=\"draw\"><div class=\"meta\"><b>%1</b><span>%2</span></div>"
                               "<div class=\"balls\">%3</div></div>")
                    .arg(draw.issue)
                    .arg(draw.drawTime.toHtmlEscaped(), balls);
    }
    html += QStringLiteral("</section></body></html>");
    return html;
}

} // namespace marovane
