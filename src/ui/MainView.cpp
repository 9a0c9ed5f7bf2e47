#include "MainView.h"

#include "AccessibleText.h"
#include "LinkRule.h"
#include "MainWindow.h"
#include "NumberLabel.h"
#include "common/TextUtil.h"
#include "common/WebAddress.h"
#include "draws/DrawRecord.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineView>

namespace marovane {

namespace {

Q_LOGGING_CATEGORY(lcView, "marovane.ui", QtFatalMsg)

// Draw texts come from the service. No control shows more than this many characters of one, and
// laying out a text of megabytes on every repaint would stall the window.
constexpr qsizetype shownLength = 100;

QString shown(const QString &text)
{
    return text.size() > shownLength ? text.left(shownLength) : text;
}

// The ten place numbers of a draw as the window shows them.
QStringList shownPlaces(const DrawRecord &draw)
{
    QStringList places = draw.placeNumbers();
    for (QString &number : places)
        number = shown(number);
    return places;
}

} // namespace

void MainView::attach(MainWindow *mainWindow)
{
    window = mainWindow;
}

void MainView::showCountdown(const QString &text)
{
    // The same text comes three times a second; setting it again would repaint the label each time.
    if (window && window->countdownLabel()->text() != text) {
        window->countdownLabel()->setText(text);
        nameControl(window->countdownLabel(), countdownName(text));
    }
}

void MainView::addHistoryRow(const QString &issue, const QString &numbers)
{
    if (!window)
        return;
    auto *row = new QTreeWidgetItem(QStringList {shown(issue), shown(numbers)});
    // A screen reader reads the row's cells with what they hold.
    row->setData(0, Qt::AccessibleTextRole, QStringLiteral("开奖期号 ") + shown(issue));
    DrawRecord draw;
    draw.numbers = numbers;
    row->setData(1, Qt::AccessibleTextRole, QStringLiteral("开奖号 ") + placedNumbers(shownPlaces(draw)));
    window->historyList()->insertTopLevelItem(0, row);
}

void MainView::showDraw(const QString &caption, const QString &numbers)
{
    if (!window)
        return;
    QLabel *issue = window->issueLabel();
    issue->setText(shown(caption));
    DrawRecord draw;
    draw.numbers = numbers;
    const QStringList places = shownPlaces(draw);
    for (int k = 1; k <= 10; ++k)
        window->placeLabel(k)->setNumber(places[k - 1]);
    // The new draw is announced once, as the issue with its numbers in their places; the
    // countdown's ticks announce nothing.
    nameControl(issue, issue->text(), placedNumbers(places));
    QAccessibleEvent announcement(issue, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void MainView::pauseTimers(bool pause)
{
    if (!window)
        return;
    if (pause)
        window->countdownTimer()->stop();
    else
        window->countdownTimer()->start(timerPeriodMs);
}

qint32 MainView::formulaPeriodChoice() const
{
    return window ? wholeNumber(window->periodCombo()->currentText()) : 0;
}

void MainView::showPage(const QString &address)
{
    if (!window)
        return;
    // The address comes from the service and is read as tolerantly as the transport reads its
    // addresses: only a web page is shown, never a local file or another scheme.
    const QUrl url = parseWebAddress(address);
    if (!isWebAddress(url)) {
        qCInfo(lcView) << "page address refused:" << address;
        return;
    }
    // Start-up opens the page as soon as its address is known; opening it again would start the
    // load over.
    if (window->webView()->url() == url)
        return;
    window->webView()->setUrl(url);
}

} // namespace marovane
