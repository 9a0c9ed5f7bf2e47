#pragma once

#include <QString>

namespace marovane {

// Program versions as the service announces them and the updater checks them: decimal numbers
// written as text ("1.41", "1.5").
inline constexpr qsizetype versionTextLimit = 16;

// Digits separated by single dots, at most versionTextLimit characters: the only versions shown to
// the user or handed to the updater.
bool isVersionText(const QString &text);
// A version text as a single-precision number: its leading decimal number, 0 when it has none.
float versionValue(const QString &text);
// Whether a version is newer than another, compared as single-precision numbers, so that 1.5 is
// newer than 1.41 while 1.410 is not, and an empty or non-numeric text never is.
bool isNewerVersion(const QString &version, const QString &than);

} // namespace marovane
