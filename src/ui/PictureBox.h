#pragma once

#include <QWidget>

class QSvgRenderer;

namespace marovane {

// A picture drawn from an SVG resource at whatever pixel ratio the screen has.
class PictureBox final : public QWidget
{
    Q_OBJECT

public:
    PictureBox(const QString &resource, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *picture;
};

} // namespace marovane
