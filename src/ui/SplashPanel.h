#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace marovane {

// The small window shown while start-up talks to the service: a picture and one line of text.
// Closing it by the user (its close button or the window manager) calls `onUserClose`.
class SplashPanel final : public QWidget
{
    Q_OBJECT

public:
    SplashPanel(const QString &productName, std::function<void()> onUserClose);

    void setMessage(const QString &text);
    // Hides the panel for good without counting as the user's close.
    void dismiss();

    static constexpr QSize designSize {300, 184};

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString productName;
    std::function<void()> onUserClose;
    QLabel *message;
    bool dismissed = false;
};

} // namespace marovane
