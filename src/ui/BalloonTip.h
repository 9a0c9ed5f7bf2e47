#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

namespace marovane {

// A short note in a bubble whose arrow points at a screen point; it goes away by itself.
class BalloonTip final : public QWidget
{
    Q_OBJECT

public:
    explicit BalloonTip(QWidget *parent = nullptr);

    // Shows `text` with the arrow's tip at `tip` (screen coordinates).
    void showAt(const QPoint &tip, const QString &text);

    QString text() const { return message; }
    QPoint tipPoint() const { return tip; }

    static constexpr int visibleMs = 2500;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPainterPath outline() const;

    QString message;
    QPoint tip;
    QTimer hideTimer;
};

} // namespace marovane
