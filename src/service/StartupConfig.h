#pragma once

#include <QString>

namespace marovane {

// The start-up configuration the service delivers with the "init" call; each field is named after
// the member of the "init" result it comes from, and is empty text when that member is missing.
struct StartupConfig
{
    QString drawurl; // endpoint of the data calls
    QString newphase; // address of the newest issue number
    QString advert1; // page shown in the main window's web view
    QString version; // newest program version
    QString proupurl; // download address of the newest version

    bool operator==(const StartupConfig &) const = default;

    // Longer texts are no address and no version: the field is taken as missing.
    static constexpr qsizetype addressLimit = 2048;
    static constexpr qsizetype versionLimit = 32;
};

} // namespace marovane
