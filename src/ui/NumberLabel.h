#pragma once

#include <QLabel>

namespace marovane {

// One place of the current draw: the number on a tile in the car's colour, read by a screen
// reader with its place ("冠军 07").
class NumberLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit NumberLabel(int place, QWidget *parent = nullptr);

    int place() const { return placeNumber; }
    // Shows the number and names it with the place.
    void setNumber(const QString &number);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int placeNumber;
};

} // namespace marovane
