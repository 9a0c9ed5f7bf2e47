#pragma once

#include <QLabel>

namespace marovane {

// One place of the current draw: the number on a tile in the car's colour.
class NumberLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit NumberLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace marovane
