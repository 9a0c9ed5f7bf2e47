#include "PageRenderer.h"

#include <QStringList>

#include <algorithm>

namespace marovane {

namespace {

// The customary colours of the ten cars.
const char *const carColours[10] = {"#e6c700", "#0092dd", "#4b4b4b", "#ff7600", "#17c2c5", "#5234ff",
    "#9a9a9a", "#ff2600", "#780b00", "#07a300"};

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
svg text{font-family:inherit}
@media (max-width:420px){header{padding:10px 12px}section{margin:8px;padding:10px}
.ball{width:18px;height:18px;line-height:18px;border-radius:9px;font-size:10px}.meta{font-size:12px}}
)";

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `wanted`.
int roundStep(double wanted)
{
    for (int scale = 1;; scale *= 10) {
        for (const int factor : {1, 2, 5}) {
            if (factor * scale >= wanted)
                return factor * scale;
        }
    }
}

} // namespace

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

QString PageRenderer::chartSvg(const QList<int> &counts, int drawCount)
{
    constexpr int width = 560;
    constexpr int height = 230;
    constexpr int left = 36;
    constexpr int right = width - 54; // room for the label of the average line
    constexpr int bottom = 200;
    constexpr int top = 18;
    constexpr int slot = (right - left) / 10;
    // Four grid steps of a round size, with room above the tallest bar and the average line.
    const int tallest = std::max(*std::max_element(counts.begin(), counts.end()), (drawCount + 1) / 2);
    const int gridStep = roundStep(tallest * 1.15 / 4);
    const int highest = gridStep * 4;
    const auto y = [&](double value) { return bottom - (bottom - top) * value / highest; };

    QString svg
        = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"100%\" "
                         "role=\"img\" aria-label=\"前五名出现次数\">")
              .arg(width)
              .arg(height);
    for (int step = 0; step <= 4; ++step) {
        const int value = gridStep * step;
        svg += QStringLiteral(
            "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#e4e7ec\"/>"
            "<text x=\"%4\" y=\"%5\" font-size=\"10\" fill=\"#888\" text-anchor=\"end\">%6</text>")
                   .arg(left)
                   .arg(y(value), 0, 'f', 1)
                   .arg(right)
                   .arg(left - 4)
                   .arg(y(value) + 3, 0, 'f', 1)
                   .arg(value);
    }
    for (int i = 0; i < 10; ++i) {
        const int x = left + i * slot + 7;
        const int barWidth = slot - 14;
        const double barTop = y(counts.at(i));
        svg += QStringLiteral(
            "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"3\" fill=\"%5\"/>"
            "<text x=\"%6\" y=\"%7\" font-size=\"11\" text-anchor=\"middle\" fill=\"#333\">%8</text>"
            "<text x=\"%6\" y=\"%9\" font-size=\"12\" text-anchor=\"middle\" "
            "font-weight=\"700\" fill=\"%5\">%10</text>")
                   .arg(x)
                   .arg(barTop, 0, 'f', 1)
                   .arg(barWidth)
                   .arg(bottom - barTop, 0, 'f', 1)
                   .arg(QLatin1String(carColours[i]))
                   .arg(x + barWidth / 2)
                   .arg(barTop - 4, 0, 'f', 1)
                   .arg(counts.at(i))
                   .arg(bottom + 18)
                   .arg(i + 1, 2, 10, QLatin1Char('0'));
    }
    // Half of the draws is what a fair draw gives each number on average.
    const double expected = y(drawCount / 2.0);
    svg += QStringLiteral(
        "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#b3151b\" stroke-dasharray=\"5 4\"/>"
        "<text x=\"%4\" y=\"%5\" font-size=\"10\" fill=\"#b3151b\">平均 %6</text>")
               .arg(left)
               .arg(expected, 0, 'f', 1)
               .arg(right)
               .arg(right + 4)
               .arg(expected + 3, 0, 'f', 1)
               .arg(drawCount / 2.0, 0, 'g', 4);
    return svg + QStringLiteral("</svg>");
}

QString PageRenderer::render(const QList<StoredDraw> &recent, const StoredDraw &upcoming)
{
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                                  "<title>开奖走势</title><style>%1</style></head><body>")
                       .arg(QLatin1String(style));
    html += QStringLiteral("<header><h1>开奖走势</h1>");
    if (upcoming.issue > 0) {
        html += QStringLiteral("<p>下期期号 %1 · 开奖时间 %2</p>")
                    .arg(upcoming.issue)
                    .arg(upcoming.drawTime.toHtmlEscaped());
    }
    html += QStringLiteral("</header>");

    html += QStringLiteral("<section><h2>近 %1 期前五名出现次数</h2>").arg(recent.size());
    html += chartSvg(topFiveCounts(recent), int(recent.size()));
    html
        += QStringLiteral("<p class=\"note\">每个号码在第一至第五名出现的期数；虚线为平均值。</p></section>");

    // One block per draw rather than a table, so the page reads well in a narrow view too.
    html += QStringLiteral("<section><h2>最近开奖</h2>");
    for (const StoredDraw &draw : recent.mid(0, tableRows)) {
        QString balls;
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
