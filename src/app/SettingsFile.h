#pragma once

#include <QByteArray>
#include <QString>

namespace marovane {

// The user's settings: an INI file in the system's ANSI code page (GBK), as the Windows
// private-profile functions write it. Reading and writing keep every other line of the file
// byte for byte; a write creates the file, the section and the key when they are missing and
// replaces the file atomically, so a crash never leaves half a file.
//
// The file must be the user's own: one that belongs to another user, that another user can write,
// or that is no plain file (a link, say) is neither read nor written, so that a file planted in a
// shared folder can neither steer the program nor make a write land on another file.
class SettingsFile
{
public:
    SettingsFile(const QString &path, const QString &section);

    const QString &path() const { return filePath; }

    // The value of `key` in the section, trimmed, one pair of enclosing quotes removed; `fallback`
    // when the file, the section or the key is missing. Section and key compare without case.
    QString read(const QString &key, const QString &fallback) const;
    // Writes key=value into the section. False when the file cannot be written; the old file then
    // stays as it was.
    bool write(const QString &key, const QString &value) const;
    // False, with a log line, when the file exists but is not the user's own plain file that only
    // its owner can write (always true on Windows, where the folder's access rules decide).
    bool isOwnFile() const;
    // The hidden attribute alone (Windows); other systems have no such attribute. Silent when the
    // file does not exist.
    void hide() const;

private:
    QString filePath;
    QString section;
};

} // namespace marovane
