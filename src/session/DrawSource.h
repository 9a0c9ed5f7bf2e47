#pragma once

#include "common/TextTable.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace marovane {

// The service calls the draw code makes, each a coroutine that its caller awaits before the next.
// The service client stands behind it in the program; tests put a scripted fake in its place.
class DrawSource
{
public:
    virtual ~DrawSource() = default;
    // The newest issue number as plain text; empty on failure.
    virtual QCoro::Task<QString> readNewestIssue() = 0;
    // The texts of the newest draw ("newestdraw"); false on failure, the list then unchanged.
    virtual QCoro::Task<bool> newestDraw(QStringList &items) = 0;
    // The `count` most recent draws ("select_draw") as rows of texts; false on failure.
    virtual QCoro::Task<bool> selectDraws(int count, TextTable &table) = 0;
    // The message of the last failure.
    virtual QString lastError() const = 0;
};

} // namespace marovane
