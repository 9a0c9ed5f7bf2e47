#pragma once

#include <QString>

namespace marovane {

// What the draw code writes into the main window and reads back from it. The window's view
// implements it; tests use a recording fake.
class DrawDisplay
{
public:
    virtual ~DrawDisplay() = default;
    virtual void showCountdown(const QString &text) = 0;
    // The caption of the current draw, then the ten place numbers of a "01,02,..." text.
    virtual void showDraw(const QString &caption, const QString &numbers) = 0;
    // A new first row of the history list.
    virtual void addHistoryRow(const QString &issue, const QString &numbers) = 0;
    // The formula period count the combo box shows.
    virtual qint32 formulaPeriodChoice() const = 0;
    // Open the service's page in the HTML view.
    virtual void showPage(const QString &address) = 0;
};

} // namespace marovane
