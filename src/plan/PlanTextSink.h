#pragma once

#include <QString>

namespace marovane {

// Where the plan board writes the plan text: the plan edit box in the window, a buffer elsewhere.
class PlanTextSink
{
public:
    virtual ~PlanTextSink() = default;
    // Replace the whole content (lines end with "\r\n").
    virtual void setContent(const QString &text) = 0;
    // Put the caret after the last character and scroll to the end.
    virtual void moveCaretToEnd() = 0;
};

// Keeps the text and the caret position; used by the command-line tool and the tests.
class PlanTextBuffer final : public PlanTextSink
{
public:
    void setContent(const QString &text) override
    {
        content_ = text;
        caret_ = 0;
        ++writes_;
    }
    void moveCaretToEnd() override { caret_ = content_.size(); }

    const QString &content() const { return content_; }
    qsizetype caret() const { return caret_; }
    // How many times the content was written.
    int writes() const { return writes_; }

private:
    QString content_;
    qsizetype caret_ = 0;
    int writes_ = 0;
};

} // namespace marovane
