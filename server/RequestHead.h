#pragma once

#include <QByteArray>

#include <optional>

namespace marovane {

// What the listening socket needs to know of a request before the HTTP layer has read it, from the
// head (request line and header lines, up to the blank line that ends it) as it came from the
// client. Nothing here is trusted beyond these facts; the HTTP layer parses the request itself.
struct RequestHead
{
    // "Connection: close", or HTTP/1.0 without "Connection: keep-alive".
    bool closeAfterAnswer = false;
    // The body length the client announces: none when it announces none or writes it in a form
    // the HTTP layer will refuse anyway; the largest of several; a number too large to read counts
    // as the largest length there is.
    std::optional<qint64> contentLength;
    // A "Transfer-Encoding" header: the body's length is known only once it has all come.
    bool transferEncoding = false;

    // The head read from its bytes (without the blank line that ends it).
    static RequestHead read(const QByteArray &head);
    // The length of the head at the start of `bytes`, the blank line that ends it included; -1 while
    // that line has not come. Lines end with CR LF or LF alone; empty lines before the request line
    // are counted in and ignored. The search for the blank line starts at `from` (where the bytes
    // already searched may have left a line end), so that a head that arrives in pieces is
    // searched once, not once for every piece.
    static qsizetype endOf(const QByteArray &bytes, qsizetype from = 0);
};

} // namespace marovane
