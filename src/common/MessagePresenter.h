#pragma once

#include <QString>

namespace marovane {

// Shows the program's message boxes. The window installs one backed by real message boxes;
// tests and command-line tools install their own so that no dialog blocks them.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // A message with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // A question with OK and Cancel; true when the user chose OK.
    virtual bool askOkCancel(const QString &text) = 0;
};

// Writes messages to standard error and answers every question with Cancel.
class StderrPresenter final : public MessagePresenter
{
public:
    void showMessage(const QString &text) override;
    bool askOkCancel(const QString &text) override;
};

} // namespace marovane
