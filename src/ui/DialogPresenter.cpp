#include "DialogPresenter.h"

#include <QMessageBox>

namespace marovane {

DialogPresenter::DialogPresenter(const QString &title)
    : title(title)
{
}

void DialogPresenter::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // messages carry the service's words
    box.setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));
    box.exec();
}

bool DialogPresenter::askOkCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace marovane
