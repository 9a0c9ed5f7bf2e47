#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>

class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;
class QWebEngineView;
class QSvgRenderer;

namespace marovane {

class BalloonTip;
class NumberLabel;
class PlanEditBox;
class ServicePage;
class StreakStrip;
class TitleLabel;
class UrlOpener;

// The main window, built to the window design: every control sits at its design position and
// carries its design name as object name. The window has no system frame; its own title label
// moves it and two picture buttons minimise and close it. It handles what concerns only itself
// (copy, minimise, close) and tells the application about the rest.
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(UrlOpener &urlOpener, QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr QSize designSize {1049, 667};

    TitleLabel *titleLabel() const { return title; }
    QLabel *issueLabel() const { return currentIssue; }
    NumberLabel *placeLabel(int place) const { return places.at(size_t(place - 1)); }
    QLabel *countdownLabel() const { return countdown; }
    QTimer *countdownTimer() const { return timer; }
    PlanEditBox *planBox() const { return plan; }
    QWidget *periodCanvas() const { return canvas; }
    QComboBox *periodCombo() const { return periods; }
    QTreeWidget *historyList() const { return history; }
    // The HTML view and its page are built on first use: Qt WebEngine starts with them, and
    // start-up leaves that until the page's address is known, with the splash window up.
    QWebEngineView *webView();
    ServicePage *servicePage();
    BalloonTip *balloon() const { return balloonTip; }
    // With several plans followed: the tabs that switch the shown plan and the strip with its streaks.
    QTabBar *planTabs() const { return tabs; }
    StreakStrip *streakStrip() const { return streaks; }
    QPushButton *choosePlansButton() const { return chooseButton; }
    // Shows a tab per plan name and the streak strip, the box made room for them; no names (the
    // one default plan) leave the plan area as it always was.
    void setPlanNames(const QStringList &names, int shown);

    void setCanvasColour(const QColor &colour);

    // Puts the whole plan text on the clipboard and shows the balloon over the copy button.
    void copyPlan();

Q_SIGNALS:
    void periodSwitchClicked();
    void clearClicked();
    void choosePlansClicked();
    void statisticsClicked();
    // The user picked the tab of plan `index` (from 0).
    void planTabChosen(int index);
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitleBar();
    void buildDrawPanel();
    void buildPlanArea();
    void buildHistory();
    void buildWebView();
    void nameScrollBars(QAbstractScrollArea *area, const QString &areaName);
    // The controls Tab reaches, in its order.
    QList<QWidget *> keyboardOrder() const;

    UrlOpener &opener;
    QSvgRenderer *background;
    QPixmap backgroundCache;

    TitleLabel *title = nullptr;
    QPushButton *minimiseButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *currentIssue = nullptr;
    std::array<NumberLabel *, 10> places {};
    QLabel *countdown = nullptr;
    QTimer *timer = nullptr;
    PlanEditBox *plan = nullptr;
    QWidget *canvas = nullptr;
    QComboBox *periods = nullptr;
    QPushButton *switchButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *chooseButton = nullptr;
    QPushButton *statisticsButton = nullptr;
    QTabBar *tabs = nullptr;
    StreakStrip *streaks = nullptr;
    BalloonTip *balloonTip = nullptr;
    QTreeWidget *history = nullptr;
    QWebEngineView *web = nullptr;
    ServicePage *page = nullptr;
};

} // namespace marovane
