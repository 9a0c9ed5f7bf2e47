/*
 * Builds and paints the frameless start-up splash: a painted title band with the icon and product
 * name, a picture below it, one centred line of message text, and a close button inside the band.
 * The panel only hides itself when closed, and its owner deletes it. dismiss() marks a close as
 * the program's own, so closeEvent calls onUserClose only for a close the user made.
 */
#include "SplashPanel.h"

#include "PictureBox.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>

namespace marovane {

SplashPanel::SplashPanel(const QString &productName, std::function<void()> onUserClose)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , productName(productName)
    , onUserClose(std::move(onUserClose))
    , message(new QLabel(this))
{
    setObjectName(QStringLiteral("splash"));
    // The size is fixed at designSize (300×184). The picture (y 51 to 144) and the message (y 144
    // to 184) fill exactly the height below the 51-pixel band that paintEvent draws.
    setFixedSize(designSize);
    setWindowTitle(productName);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/marovane.svg")));
    // Closing must not delete the panel: SplashWindow keeps a guarded pointer to it and deletes it
    // itself through deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *picture = new PictureBox(QStringLiteral(":/pictures/splash.svg"), this);
    picture->setObjectName(QStringLiteral("图片框1"));
    picture->setGeometry(0, 51, 300, 93);

    message->setObjectName(QStringLiteral("标签1"));
    message->setGeometry(0, 144, 300, 40);
    message->setAlignment(Qt::AlignCenter);
    message->setTextFormat(Qt::PlainText); // messages carry the service's words
    message->setText(QStringLiteral("正在获取网络数据,请稍后……"));
    message->setStyleSheet(QStringLiteral("color: #1f2a44; font-size: 13px;"));

    auto *close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("splashClose"));
    // The button sits in the band's top right corner, 8 pixels from the right edge (268 + 24 = 292
    // of 300).
    close->setGeometry(268, 9, 24, 24);
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("关闭"));
    close->setStyleSheet(QStringLiteral("QPushButton { color: #dfe6f3; font-size: 18px; border: none; "
                                        "background: transparent; }"
                                        "QPushButton:hover { background: #d9402a; border-radius: 4px; }"));
    // The button goes through QWidget::close, so its click reaches closeEvent the same way a close
    // from the window manager does.
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // The panel is centred on the primary screen's free area. With no screen it keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashPanel::setMessage(const QString &text)
{
    message->setText(text);
}

void SplashPanel::dismiss()
{
    // The flag is set before hiding, so any close that reaches the panel after this is not
    // reported as the user's.
    dismissed = true;
    hide();
}

void SplashPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0xf4, 0xf6, 0xfa));
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0, QColor(0x16, 0x21, 0x3d));
    band.setColorAt(1, QColor(0x22, 0x34, 0x5f));
    // The band covers rows 0 to 50. Its last row is then overdrawn by the one-pixel accent line at
    // y 50, right above where the picture starts.
    painter.fillRect(QRect(0, 0, width(), 51), band);
    painter.fillRect(QRect(0, 50, width(), 1), QColor(0xff, 0x7a, 0x32));
    QSvgRenderer icon(QStringLiteral(":/pictures/marovane.svg"));
    icon.render(&painter, QRectF(12, 10, 30, 30));
    QFont font = painter.font();
    font.setPixelSize(17);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xee, 0xf2, 0xfa));
    painter.drawText(QRect(52, 0, 200, 51), Qt::AlignVCenter | Qt::AlignLeft, productName);
    painter.setPen(QColor(0xcf, 0xd7, 0xe4));
    painter.setBrush(Qt::NoBrush);
    // The frame is inset by half a pixel so that the antialiased one-pixel line falls wholly on
    // the edge pixels instead of half outside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void SplashPanel::closeEvent(QCloseEvent *event)
{
    // The event is always accepted, so the panel hides either way. Only a close not preceded by
    // dismiss() reaches onUserClose.
    event->accept();
    if (!dismissed && onUserClose)
        onUserClose();
}

} // namespace marovane
