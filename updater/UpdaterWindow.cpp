#include "UpdaterWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace marovane {

UpdaterWindow::UpdaterWindow(const QString &productName, const QString &newVersion, QWidget *parent)
    : QWidget(parent)
    , label(new QLabel(this))
    , bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("%1 更新").arg(productName));
    label->setTextFormat(Qt::PlainText); // the version comes from the service
    label->setText(QStringLiteral("正在下载 %1 %2……").arg(productName, newVersion));
    bar->setRange(0, 0); // busy until the size is known
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(bar);
    setFixedSize(360, 100);
}

void UpdaterWindow::showProgress(qint64 received, qint64 total)
{
    if (total <= 0) {
        bar->setRange(0, 0);
        return;
    }
    // Kilobytes keep large files inside the bar's int range.
    bar->setRange(0, static_cast<int>(total / 1024) + 1);
    bar->setValue(static_cast<int>(received / 1024));
}

} // namespace marovane
