#pragma once

#include <QString>

#include <QCoroTask>

namespace marovane {

// Shows the program's message boxes. Each box is a coroutine that ends when the user has closed it;
// the caller goes on then, and the window keeps handling events meanwhile. The window installs one
// backed by real message boxes; tests and command-line tools install their own so that no dialog
// waits for them.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // A message with an OK button.
    virtual QCoro::Task<> showMessage(QString text) = 0;
    // A question with OK and Cancel; true when the user chose OK.
    virtual QCoro::Task<bool> askOkCancel(QString text) = 0;
};

// Writes messages to standard error and answers every question with Cancel, at once.
class StderrPresenter final : public MessagePresenter
{
public:
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> askOkCancel(QString text) override;
};

} // namespace marovane
