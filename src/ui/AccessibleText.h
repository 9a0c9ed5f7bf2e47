#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace marovane {

// What a screen reader reads for the window's controls. Places are named one way throughout:
// 冠军, 亚军, then 第三名 to 第十名.
QString placeName(int place);
// "冠军 07 亚军 08 第三名 03 …": each number of the list after its place's name; an empty part
// gives the place's name alone.
QString placedNumbers(const QStringList &numbers);
// The countdown as it is read: "开奖剩余时间 02：05", or "正在开奖" while the draw is awaited.
QString countdownName(const QString &shownText);
// Names a control (and describes it, where a description helps) for assistive technology.
void nameControl(QWidget *control, const QString &name, const QString &description = {});

} // namespace marovane
