#pragma once

#include "StoredDraw.h"

#include <QList>
#include <QString>

namespace marovane {

// The page shown in the client's web view: the next draw, a chart of how often each number
// finished in the first five places, and a table of the recent draws. One self-contained HTML
// text (inline style, no scripts, no links, nothing fetched), so the client's web view
// never navigates away from it on its own.
class PageRenderer final
{
public:
    static constexpr int tableRows = 20;

    // `recent` newest first; the chart counts all of them, the table shows the first tableRows.
    static QString render(const QList<StoredDraw> &recent, const StoredDraw &upcoming);
    // How many times each number 1..10 (index 0..9) finished in places 1 to 5.
    static QList<int> topFiveCounts(const QList<StoredDraw> &draws);
    // The bar chart of those counts with its grid and the average line, as HTML that the page lays
    // out for the width of the view.
    static QString chartHtml(const QList<int> &counts, int drawCount);
};

} // namespace marovane
