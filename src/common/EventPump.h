#pragma once

#include <functional>

namespace marovane {

// Lets pending events run in the middle of a long step, so that windows are drawn and input is
// read. The program makes one and hands it to everything that lets events run; tests hand their
// own. An empty pump lets nothing run.
class EventPump
{
public:
    EventPump() = default;
    explicit EventPump(std::function<void()> run)
        : runner(std::move(run))
    {
    }

    // The pending events of the application's event loop (QCoreApplication::processEvents).
    static EventPump pendingEvents();

    void operator()() const
    {
        if (runner)
            runner();
    }

private:
    std::function<void()> runner;
};

} // namespace marovane
