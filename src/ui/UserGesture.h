#pragma once

#include <QObject>

namespace marovane {

class Clock;

// Notes when the user last clicked in a widget or any widget inside it, or pressed Enter or
// Space there. The HTML view reports a script moving the page like a clicked link; a link only
// counts as clicked when the user really acted just before, and when the page saw that act land on
// that link (PageClicks). The time is the clock's uptime.
class UserGesture final : public QObject
{
    Q_OBJECT

public:
    explicit UserGesture(QWidget *watched, const Clock &clock);
    explicit UserGesture(QWidget *watched);

    // True, once, when the user acted within the last `windowMs`.
    bool consume();

    static constexpr qint64 windowMs = 3000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    void noteGesture();

    const Clock &clock;
    qint32 since = 0;
    bool pending = false;
};

} // namespace marovane
