#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace marovane {

// The small window shown while the update downloads: one line of text and a progress bar.
class UpdaterWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit UpdaterWindow(const QString &productName, const QString &newVersion, QWidget *parent = nullptr);

    void showProgress(qint64 received, qint64 total);

private:
    QLabel *label;
    QProgressBar *bar;
};

} // namespace marovane
