#pragma once

#include "draws/DrawDisplay.h"

#include <QPointer>

namespace marovane {

class MainWindow;

// Writes the main window's draw display, countdown, history list and timer, and reads the
// formula period combo box, so the rest of the program needs no control names. It lives for
// the whole run; the window is attached once it exists, and calls without one do nothing.
class MainView final : public DrawDisplay
{
public:
    void attach(MainWindow *window);

    void showCountdown(const QString &text) override;
    void addHistoryRow(const QString &issue, const QString &numbers) override;
    // The caption, then place k of the numbers text to number label k; parts after the tenth
    // are ignored and labels without a part are left empty.
    void showDraw(const QString &caption, const QString &numbers) override;
    // Stops the countdown timer (true) or runs it every 100 ms (false).
    void pauseTimers(bool pause);
    qint32 formulaPeriodChoice() const override;
    void showPage(const QString &address) override;

    static constexpr int timerPeriodMs = 100;

private:
    QPointer<MainWindow> window;
};

} // namespace marovane
