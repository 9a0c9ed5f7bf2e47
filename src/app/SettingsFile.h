#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marovane {

// The user's settings: an INI file in the system's ANSI code page (GBK), as the Windows
// private-profile functions write it. Reading and writing keep every other line of the file
// byte for byte; a write creates the file, the section and the key when they are missing and
// replaces the file atomically, so a crash never leaves half a file.
//
// The file must be the user's own: one that belongs to another user, that another user can write,
// or that is no plain file (a link or a FIFO, say) is neither read nor written, so that a file
// planted in a shared folder can neither steer the program nor make a write land on another file.
// The checks are made on the opened file itself. A file larger than sizeLimit is not read either: it
// is no settings file the program wrote, and reading it would only cost memory.
class SettingsFile
{
public:
    static constexpr qsizetype sizeLimit = 1024 * 1024;

    SettingsFile(const QString &path, const QString &section);

    const QString &path() const { return filePath; }

    // The value of `key` in the section, trimmed, one pair of enclosing quotes removed; `fallback`
    // when the file, the section or the key is missing or the file is not read (isUsable). Section
    // and key compare without case.
    QString read(const QString &key, const QString &fallback) const;
    // Writes key=value into the section. False when the file cannot be written, is not read
    // (isUsable) or was made read-only by its owner; the old file then stays as it was.
    bool write(const QString &key, const QString &value) const;
    // False, with a log line saying why, when the file exists but is not read: it is not the user's
    // own plain file that only its owner can write (on Windows the folder's access rules decide that
    // instead), or it is larger than sizeLimit.
    bool isUsable() const;
    // The hidden attribute alone (Windows); other systems have no such attribute. Silent when the
    // file does not exist.
    void hide() const;

private:
    // What a write needs to know of the file it replaces.
    struct Facts
    {
        bool exists = false;
        bool readOnly = false; // its owner took away the owner's write permission
        unsigned mode = 0; // its permissions (POSIX)
    };
    // The file's bytes, empty when there is no file; nothing, with a log line, when it is not read.
    std::optional<QByteArray> contents(Facts *facts = nullptr) const;

    QString filePath;
    QString section;
};

} // namespace marovane
