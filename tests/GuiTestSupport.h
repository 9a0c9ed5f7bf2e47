#pragma once

#include "ProgramLauncher.h"
#include "app/Application.h"
#include "common/Clock.h"
#include "common/MessagePresenter.h"
#include "ui/ProgramLook.h"
#include "ui/UrlOpener.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <functional>

namespace marovane {

// A clock the test moves by hand; the uptime moves with it so live forecasts get new seeds.
class SteppedClock final : public Clock
{
public:
    explicit SteppedClock(qint64 start)
        : seconds(start)
    {
    }
    qint64 now() const override { return seconds; }
    qint32 uptime() const override { return qint32(1000 + (seconds % 100000) * 1000); }

    qint64 seconds;
};

// Answers the program's message boxes: notes every text, answers questions with `answer`, and
// runs `onMessage` (for instance to act while the box would be open).
class AnsweringPresenter final : public MessagePresenter
{
public:
    void showMessage(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    bool askOkCancel(const QString &text) override
    {
        messages << text;
        return answer;
    }

    QStringList messages;
    bool answer = false;
    std::function<void(const QString &)> onMessage;
};

class RecordingOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class RecordingLauncher final : public ProgramLauncher
{
public:
    bool launch(const QString &program, const QStringList &arguments, const QString &) override
    {
        launched << (QStringList {program} + arguments);
        return true;
    }
    QList<QStringList> launched;
};

// The fakes a client under test talks to, and an environment that uses them and keeps the
// settings file and the updater in `folder`.
struct TestSeams
{
    explicit TestSeams(qint64 start)
        : clock(start)
    {
    }
    AppEnvironment environment(const QString &folder)
    {
        AppEnvironment env;
        env.workingFolder = folder;
        env.executableFolder = folder;
        env.executablePath = folder + QStringLiteral("/marovane");
        env.clock = &clock;
        env.presenter = &presenter;
        env.urlOpener = &opener;
        env.launcher = &launcher;
        return env;
    }

    SteppedClock clock;
    AnsweringPresenter presenter;
    RecordingOpener opener;
    RecordingLauncher launcher;
};

} // namespace marovane

// QtTest's main for tests that show windows with the HTML view.
#define MAROVANE_GUI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        marovane::prepareApplication();                                                                      \
        QApplication app(argc, argv);                                                                        \
        marovane::applyProgramLook();                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
