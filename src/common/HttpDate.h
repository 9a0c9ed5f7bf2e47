#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace marovane {

// HTTP's date fields (the Date header): IMF-fixdate as senders write it ("Sun, 06 Nov 1994 08:49:37
// GMT"), and, as recipients must also accept, the obsolete RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT")
// and asctime ("Sun Nov  6 08:49:37 1994") forms. All of them are UTC.

// Unix seconds of a date field; nullopt for anything else, and for years outside 1970 to 9999.
std::optional<qint64> parseHttpDate(QByteArrayView text);
// IMF-fixdate of Unix seconds (years 1970 to 9999).
QByteArray formatHttpDate(qint64 unixSeconds);

} // namespace marovane
