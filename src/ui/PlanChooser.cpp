/*
 * A dialog that edits a copy of the followed plans. The kind box drives kindChanged, which refills
 * and enables the part controls; every part change runs partsChanged, which rebuilds the name
 * through currentName and descriptionOf and enables add, remove and OK. addCurrent and
 * removeSelected change the copy, and fillList redraws the list, ending in partsChanged again.
 */
#include "PlanChooser.h"

#include "common/PlaceWords.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace marovane {

PlanChooser::PlanChooser(const QList<FollowedPlan> &plans, qint32 newPeriods, QWidget *parent)
    : QDialog(parent)
    , chosen(plans)
    , newPeriods(newPeriods)
    , followedList(new QListWidget(this))
    , kinds(new QComboBox(this))
    , places(new QComboBox(this))
    , numberLabel(new QLabel(this))
    , number(new QSpinBox(this))
    , groupLabel(new QLabel(QStringLiteral("每名个数"), this))
    , groupSize(new QSpinBox(this))
    , words(new QComboBox(this))
    , preview(new QLabel(this))
    , add(new QPushButton(QStringLiteral("添加"), this))
    , remove(new QPushButton(QStringLiteral("移除"), this))
{
    setObjectName(QStringLiteral("计划选择"));
    setWindowTitle(QStringLiteral("选择计划"));
    followedList->setObjectName(QStringLiteral("列表_跟随计划"));
    kinds->setObjectName(QStringLiteral("组合框_计划种类"));
    places->setObjectName(QStringLiteral("组合框_名次"));
    number->setObjectName(QStringLiteral("数值_个数"));
    groupSize->setObjectName(QStringLiteral("数值_每名个数"));
    words->setObjectName(QStringLiteral("组合框_单双大小"));
    preview->setObjectName(QStringLiteral("标签_计划名"));
    add->setObjectName(QStringLiteral("按钮_添加"));
    remove->setObjectName(QStringLiteral("按钮_移除"));

    // The order must match the Kind enum, since the current index is cast straight to Kind; the
    // last item is single.
    kinds->addItems({QStringLiteral("冠/亚/季军 N 胆"), QStringLiteral("前 N 名组合"),
        QStringLiteral("N 号车位置"), QStringLiteral("名次单双/大小"), QStringLiteral("冠亚和值单双/大小"),
        PlanDescription::defaultName()});
    words->addItems({PlanDescription::wordText(PlanDescription::Word::oddEven),
        PlanDescription::wordText(PlanDescription::Word::bigSmall)});
    groupSize->setRange(1, 9); // the last group of a combination is written with one digit
    groupSize->setValue(5);
    preview->setTextFormat(Qt::PlainText);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("种类"), kinds);
    form->addRow(QStringLiteral("名次"), places);
    form->addRow(numberLabel, number);
    form->addRow(groupLabel, groupSize);
    form->addRow(QStringLiteral("玩法"), words);
    form->addRow(QStringLiteral("计划"), preview);
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so partsChanged can disable OK while no plan is chosen.
    ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("按钮_确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("跟随的计划（按添加的顺序）"), this));
    layout->addWidget(followedList);
    layout->addLayout(form);
    layout->addLayout(listButtons);
    layout->addWidget(buttons);

    connect(kinds, &QComboBox::currentIndexChanged, this, &PlanChooser::kindChanged);
    for (QComboBox *box : {places, words})
        connect(box, &QComboBox::currentIndexChanged, this, &PlanChooser::partsChanged);
    for (QSpinBox *box : {number, groupSize})
        connect(box, &QSpinBox::valueChanged, this, &PlanChooser::partsChanged);
    // The selection feeds partsChanged so the remove button follows it.
    connect(followedList, &QListWidget::currentRowChanged, this, &PlanChooser::partsChanged);
    connect(add, &QPushButton::clicked, this, &PlanChooser::addCurrent);
    connect(remove, &QPushButton::clicked, this, &PlanChooser::removeSelected);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // fillList's partsChanged runs while the place box is still empty; kindChanged then fills it
    // and runs partsChanged again with real parts.
    fillList();
    kindChanged();
}

PlanDescription PlanChooser::descriptionOf(Kind kind, int place, int count, int group, bool oddEven)
{
    const PlanDescription::Word word
        = oddEven ? PlanDescription::Word::oddEven : PlanDescription::Word::bigSmall;
    switch (kind) {
    case placePicks:
        return PlanDescription::placePicks(place, count);
    case topCombo:
        // count copies of group: count 3 and group 5 give {5, 5, 5}.
        return PlanDescription::topCombo(QList<qint32>(count, group));
    case carPosition:
        return PlanDescription::carPosition(count);
    case placeWord:
        // With three place words, place 2 gives placeWord(2, true, word) and place 5 gives
        // placeWord(2, false, word), the second car.
        return place <= PlaceWords::wordCount
            ? PlanDescription::placeWord(place, true, word)
            : PlanDescription::placeWord(place - PlaceWords::wordCount, false, word);
    case sumWord:
        return PlanDescription::sumWord(word);
    case single:
        break;
    }
    // single, and any index outside the enum, fall through to the default plan.
    return PlanDescription::defaultPlan();
}

QString PlanChooser::currentName() const
{
    // The place is read for every kind but only placePicks and placeWord use it; word index 0 is
    // odd/even, the order the items were added in.
    const PlanDescription plan = descriptionOf(Kind(kinds->currentIndex()), places->currentIndex() + 1,
        number->value(), groupSize->value(), words->currentIndex() == 0);
    // An invalid plan yields an empty name, which keeps the add button off.
    return plan.valid() ? plan.name() : QString();
}

void PlanChooser::kindChanged()
{
    const Kind kind = Kind(kinds->currentIndex());
    // The blockers stop the refill and the range and value changes from each running partsChanged
    // on half-set parts; one runs at the end.
    const QSignalBlocker blockPlaces(places);
    const QSignalBlocker blockNumber(number);
    places->clear();
    // Adding to the cleared box selects its first item, so the place resets with each kind; the
    // ten cars follow the words only for placeWord, matching descriptionOf's numbering.
    for (qint32 place = 1; place <= PlaceWords::wordCount; ++place)
        places->addItem(PlaceWords::letter(place));
    if (kind == placeWord) {
        for (int k = 1; k <= 10; ++k)
            places->addItem(QString::number(k) + QStringLiteral("号"));
    }
    places->setEnabled(kind == placePicks || kind == placeWord);
    number->setEnabled(kind == placePicks || kind == topCombo || kind == carPosition);
    numberLabel->setText(kind == topCombo ? QStringLiteral("名数")
            : kind == carPosition         ? QStringLiteral("车号")
                                          : QStringLiteral("个数"));
    // A combination covers two places or more; the other kinds count 1 to 10.
    number->setRange(kind == topCombo ? 2 : 1, 10);
    // Defaults: three places for a combination, five for the other kinds.
    number->setValue(kind == topCombo ? 3 : 5);
    groupSize->setEnabled(kind == topCombo);
    words->setEnabled(kind == placeWord || kind == sumWord);
    partsChanged();
}

void PlanChooser::partsChanged()
{
    const QString name = currentName();
    preview->setText(name);
    // An exact name match means the plan is already followed, so it cannot be added twice.
    const bool followed = std::any_of(
        chosen.cbegin(), chosen.cend(), [&name](const FollowedPlan &plan) { return plan.name == name; });
    // Adding needs a valid name, a plan not yet followed and room below PlanChoice::mostFollowed.
    add->setEnabled(!name.isEmpty() && !followed && chosen.size() < PlanChoice::mostFollowed);
    // Removal needs a selected row and at least two plans, so the list never empties here.
    remove->setEnabled(followedList->currentRow() >= 0 && chosen.size() > 1);
    ok->setEnabled(!chosen.isEmpty());
}

void PlanChooser::addCurrent()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    // Appending keeps the add order, and the new plan starts at newPeriods.
    chosen.append({name, newPeriods});
    fillList();
}

void PlanChooser::removeSelected()
{
    const int row = followedList->currentRow();
    // One plan is always followed.
    if (row < 0 || row >= chosen.size() || chosen.size() <= 1)
        return;
    chosen.removeAt(row);
    fillList();
}

void PlanChooser::fillList()
{
    // Blocking keeps clear and setCurrentRow from each running partsChanged; clearing the
    // selection leaves remove off until a row is picked.
    const QSignalBlocker block(followedList);
    followedList->clear();
    for (const FollowedPlan &plan : std::as_const(chosen))
        followedList->addItem(plan.name);
    followedList->setCurrentRow(-1);
    partsChanged();
}

} // namespace marovane
