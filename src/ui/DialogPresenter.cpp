#include "DialogPresenter.h"

namespace marovane {

// Suspends the asking coroutine until its box is closed; the box's finished signal resumes it from
// the event loop (a queued call), not inside the box's own handler.
class DialogPresenter::Closed
{
public:
    Closed(DialogPresenter &presenter, QMessageBox *box)
        : presenter(presenter)
        , open(std::make_shared<OpenBox>())
    {
        open->box = box;
    }

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> caller)
    {
        open->caller = caller;
        presenter.openBoxes.push_back(open);
        QObject::connect(
            open->box, &QDialog::finished, open->box,
            [&presenter = presenter, open = open](int result) {
                open->result = result;
                presenter.resume(open);
            },
            Qt::QueuedConnection);
        open->box->open();
    }
    int await_resume() const { return open->result; }

private:
    DialogPresenter &presenter;
    std::shared_ptr<OpenBox> open;
};

DialogPresenter::DialogPresenter(const QString &title)
    : title(title)
{
}

DialogPresenter::~DialogPresenter()
{
    closeAll();
}

QCoro::Task<> DialogPresenter::showMessage(QString text)
{
    co_await ask(QMessageBox::Information, text, QMessageBox::Ok);
}

QCoro::Task<bool> DialogPresenter::askOkCancel(QString text)
{
    const int answer = co_await ask(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel);
    co_return answer == QMessageBox::Ok;
}

QCoro::Task<int> DialogPresenter::ask(
    QMessageBox::Icon icon, QString text, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(icon, title, text, buttons);
    box->setTextFormat(Qt::PlainText); // messages carry the service's words
    box->setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));
    box->setWindowModality(Qt::ApplicationModal);
    if (buttons.testFlag(QMessageBox::Cancel))
        box->setDefaultButton(QMessageBox::Ok);
    const int answer = co_await Closed(*this, box);
    // Resumed from the event loop or by closeAll(), never inside the box's own handler.
    delete box;
    co_return answer;
}

void DialogPresenter::closeAll()
{
    while (!openBoxes.empty()) {
        const std::shared_ptr<OpenBox> open = openBoxes.front();
        open->box->disconnect();
        open->result = QMessageBox::Cancel;
        resume(open);
    }
}

void DialogPresenter::resume(const std::shared_ptr<OpenBox> &open)
{
    if (open->resumed)
        return;
    open->resumed = true;
    std::erase(openBoxes, open);
    open->caller.resume();
}

} // namespace marovane
