#pragma once

#include "common/MessagePresenter.h"

#include <QStringList>

#include <functional>

namespace marovane::test {

// Stands for the message boxes: notes every message and every question, answers questions with
// `answer` at once, and runs `onMessage` after a message (for instance to act while the box would be open).
class RecordingPresenter final : public MessagePresenter
{
public:
    QCoro::Task<> showMessage(QString text) override
    {
        messages.append(text);
        texts.append(text);
        if (events)
            events->append(QStringLiteral("message:") + text);
        if (onMessage)
            onMessage(text);
        co_return;
    }
    QCoro::Task<bool> askOkCancel(QString text) override
    {
        questions.append(text);
        texts.append(text);
        if (events)
            events->append(QStringLiteral("ask:") + text);
        co_return bool(answer);
    }

    QStringList messages; // the messages shown
    QStringList questions; // the questions asked
    QStringList texts; // both, in the order they came
    bool answer = false;
    QStringList *events = nullptr; // when set, each box is noted there too ("message:", "ask:")
    std::function<void(const QString &)> onMessage;
};

} // namespace marovane::test
