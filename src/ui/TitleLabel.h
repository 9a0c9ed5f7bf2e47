#pragma once

#include <QLabel>
#include <QPoint>

namespace marovane {

// The window's own title: the window has no system frame, so dragging the title moves it.
class TitleLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool dragging = false;
    QPoint grabOffset; // from the window's top left corner to the pointer
};

} // namespace marovane
