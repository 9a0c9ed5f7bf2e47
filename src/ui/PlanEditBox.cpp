#include "PlanEditBox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

namespace marovane {

namespace {
constexpr int headingHeight = 34;
}

PlanEditBox::PlanEditBox(QWidget *parent)
    : QPlainTextEdit(parent)
    , heading(new QLabel(this))
{
    heading->setTextFormat(Qt::PlainText);
    // Read-only refuses typing, pasting, dropping and input methods; the key rule below decides
    // the rest.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, headingHeight, 0, 0);

    heading->setObjectName(QStringLiteral("planHeading"));
    heading->setGeometry(6, 7, 300, 20);
    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("planHeadingRule"));
    rule->setGeometry(0, headingHeight - 1, 2000, 1);
}

void PlanEditBox::setContent(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

void PlanEditBox::moveCaretToEnd()
{
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
    horizontalScrollBar()->setValue(0);
}

void PlanEditBox::setHeading(const QString &text)
{
    heading->setText(text);
}

void PlanEditBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        // Cutting copies and leaves the text in place.
        if (textCursor().hasSelection())
            copy();
        else
            emit copyAllRequested();
        event->accept();
        return;
    }
    if (!event->text().isEmpty()) {
        event->accept(); // any other character is discarded
        return;
    }
    // Keys without a character (arrows, page keys, shift selection) move the caret as usual.
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace marovane
