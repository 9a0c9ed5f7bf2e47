#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>

namespace marovane {

// The shapes of plan names that choose a rule kind, compiled once and tried in order.
// A shape counts only when it matches the whole name.
class PlanNamePatterns
{
public:
    enum class Shape {
        none,
        placePicks, // 冠军5胆, 亚军3胆2期
        topNCombo, // 前3名5*5*5注
        carPosition, // 3号车位置
        placeWord, // 冠军单双, 5号大小
        sumWord, // 冠亚和值单双
    };

    struct Match
    {
        Shape shape = Shape::none;
        QStringList captured; // element 0 is the whole name, element k capture group k

        // Text of capture group k; empty when the group took no part in the match.
        QString group(int k) const { return k < captured.size() ? captured.at(k) : QString(); }
    };

    PlanNamePatterns();

    Match match(const QString &planName) const;

private:
    std::array<QRegularExpression, 5> patterns;
};

} // namespace marovane
