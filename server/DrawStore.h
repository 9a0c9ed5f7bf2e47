#pragma once

#include "StoredDraw.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <optional>

namespace marovane {

// The published draws in an SQLite file. Every statement binds its values; nothing from outside
// is ever pasted into SQL text. Issue numbers and scheduled times are unique, so a draw can never
// be stored twice, even by two services sharing one file.
class DrawStore final
{
public:
    DrawStore();
    ~DrawStore();
    DrawStore(const DrawStore &) = delete;
    DrawStore &operator=(const DrawStore &) = delete;

    // Open (or create) the file and its table. False with errorText() when it cannot be used.
    bool open(const QString &fileName);
    QString errorText() const { return error; }

    // The newest draw; nullopt when the store is empty or cannot be read.
    std::optional<StoredDraw> latest();
    // Up to `count` draws, newest first; nullopt with errorText() when the store cannot be read.
    std::optional<QList<StoredDraw>> newest(int count);
    qint64 count();

    // Differs from an earlier mark whenever the stored draws may have changed since, through this
    // store or any other connection to the file; nullopt when the file cannot tell.
    struct ChangeMark
    {
        qint64 ownWrites = 0;
        qint64 fileVersion = 0;
        bool operator==(const ChangeMark &) const = default;
    };
    std::optional<ChangeMark> changeMark();

    // Inside one write transaction, hand the newest stored draw to `make` and store what it
    // returns. Reading and writing under the same lock keeps concurrent writers consistent.
    using DrawMaker = std::function<QList<StoredDraw>(const std::optional<StoredDraw> &latest)>;
    bool append(const DrawMaker &make);

private:
    bool fail(const QString &what, const QString &detail);

    QString connectionName;
    QSqlDatabase db;
    QSqlQuery versionQuery; // PRAGMA data_version, prepared once
    bool versionReady = false;
    qint64 ownWrites = 0;
    QString error;
};

} // namespace marovane
