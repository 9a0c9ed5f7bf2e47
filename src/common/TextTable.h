#pragma once

#include <QStringList>

namespace marovane {

// A table of texts, rows by columns, stored row after row. Rows and columns count from 1.
struct TextTable
{
    int rows = 0;
    int columns = 0;
    QStringList cells;

    const QString &cell(int row, int column) const { return cells.at((row - 1) * columns + (column - 1)); }
};

} // namespace marovane
