#pragma once

#include <QCoroTask>

#include <cstdlib>
#include <optional>

namespace marovane::test {

namespace detail {

template<typename T> QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T> &out)
{
    out = co_await task;
}

} // namespace detail

// The result of a coroutine that has nothing to wait for (its transport answers at once), taken
// without an event loop: for threads that have none. Aborts when the coroutine did suspend.
template<typename T> T resultNow(QCoro::Task<T> &&task)
{
    std::optional<T> out;
    detail::keepResult(std::move(task), out);
    if (!out)
        std::abort();
    return std::move(*out);
}

} // namespace marovane::test
