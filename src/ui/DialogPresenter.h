#pragma once

#include "common/MessagePresenter.h"

#include <QMessageBox>

#include <coroutine>
#include <memory>
#include <vector>

namespace marovane {

// Shows the program's messages and questions in real message boxes. A box is application-modal but
// opened without a loop of its own: its caller is resumed from the event loop once it is closed.
class DialogPresenter final : public MessagePresenter
{
public:
    explicit DialogPresenter(const QString &title);
    ~DialogPresenter() override;

    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> askOkCancel(QString text) override;
    // Closes every open box as Cancel would and resumes its caller at once: their owner is going.
    void closeAll();

private:
    // A box and the coroutine waiting for it.
    struct OpenBox
    {
        QMessageBox *box = nullptr;
        std::coroutine_handle<> caller;
        int result = QMessageBox::Cancel;
        bool resumed = false;
    };
    class Closed;

    QCoro::Task<int> ask(QMessageBox::Icon icon, QString text, QMessageBox::StandardButtons buttons);
    void resume(const std::shared_ptr<OpenBox> &open);

    QString title;
    std::vector<std::shared_ptr<OpenBox>> openBoxes;
};

} // namespace marovane
