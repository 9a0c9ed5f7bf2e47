#pragma once

#include "plan/PlanTextSink.h"

#include <QPlainTextEdit>

class QLabel;

namespace marovane {

// The plan edit box. The user can select and copy the plan text but not change it: of the
// keys that type a character only copy passes, cut copies, every other one is discarded, and
// there is no context menu. Copy with nothing selected asks for the whole plan. The plan board writes the
// text through the sink interface.
class PlanEditBox final : public QPlainTextEdit, public PlanTextSink
{
    Q_OBJECT

public:
    explicit PlanEditBox(QWidget *parent = nullptr);

    void setContent(const QString &text) override;
    void moveCaretToEnd() override;

    // The small heading above the text.
    void setHeading(const QString &text);

Q_SIGNALS:
    // Ctrl+C (or Ctrl+X) with nothing selected: the whole plan is to be copied, as the copy
    // button does.
    void copyAllRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *heading;
};

} // namespace marovane
