#pragma once

#include "plan/PlanChoice.h"
#include "plan/PlanDescription.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace marovane {

// Chooses the plans the window follows. A plan is put together from its parts (its kind, then
// place, count, car, groups or word), never typed; only names the plan engine accepts can be
// added. The list keeps the order the plans were added in, which is the order they are followed in.
class PlanChooser final : public QDialog
{
    Q_OBJECT

public:
    // `plans` are the plans followed now; a plan added here starts with `newPeriods`.
    PlanChooser(const QList<FollowedPlan> &plans, qint32 newPeriods, QWidget *parent = nullptr);

    enum Kind { placePicks, topCombo, carPosition, placeWord, sumWord, single };

    // The followed plans as chosen so far.
    const QList<FollowedPlan> &plans() const { return chosen; }
    // The name the parts put together now; empty when the engine would refuse it.
    QString currentName() const;

    // Puts a plan together from its parts, as the controls do. `place` is 1 to 3 for 冠, 亚, 季 and
    // then 4 to 13 for 1号 to 10号 (the place words), else 1 to 3; `number` the count, the car or
    // the number of places; `groupSize` the numbers per place of a combination; `oddEven` the word.
    static PlanDescription descriptionOf(Kind kind, int place, int number, int groupSize, bool oddEven);

    // The controls, for the window's tests.
    QComboBox *kindBox() const { return kinds; }
    QComboBox *placeBox() const { return places; }
    QSpinBox *numberBox() const { return number; }
    QSpinBox *groupBox() const { return groupSize; }
    QComboBox *wordBox() const { return words; }
    QPushButton *addButton() const { return add; }
    QPushButton *removeButton() const { return remove; }
    QPushButton *okButton() const { return ok; }
    QListWidget *list() const { return followedList; }

private:
    void kindChanged();
    void partsChanged();
    void addCurrent();
    void removeSelected();
    void fillList();

    QList<FollowedPlan> chosen;
    qint32 newPeriods;
    QListWidget *followedList;
    QComboBox *kinds;
    QComboBox *places;
    QLabel *numberLabel;
    QSpinBox *number;
    QLabel *groupLabel;
    QSpinBox *groupSize;
    QComboBox *words;
    QLabel *preview;
    QPushButton *add;
    QPushButton *remove;
    QPushButton *ok;
};

} // namespace marovane
