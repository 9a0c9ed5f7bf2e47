#pragma once

#include "common/MessagePresenter.h"

namespace marovane {

// Shows the program's messages and questions in real message boxes.
class DialogPresenter final : public MessagePresenter
{
public:
    explicit DialogPresenter(const QString &title);

    void showMessage(const QString &text) override;
    bool askOkCancel(const QString &text) override;

private:
    QString title;
};

} // namespace marovane
