#pragma once

#include <QString>

namespace marovane {

// One published draw as the service keeps it.
struct StoredDraw
{
    qint64 recordId = 0;
    qint64 issue = 0;
    qint64 scheduledAt = 0; // UTC Unix seconds of the scheduled draw time
    QString drawTime; // local "yyyy-MM-dd HH:mm:ss" of scheduledAt, fixed when the draw is made
    QString numbers; // ten numbers 01..10 in place order, separated by ","
    qint32 seed = 0; // non-zero

    bool operator==(const StoredDraw &) const = default;
};

} // namespace marovane
