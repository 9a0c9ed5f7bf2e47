/*
 * Reads the few facts the listening socket needs from a request head before the HTTP layer parses
 * it. endOf finds where the head stops in the bytes received so far, resuming at `from` so each
 * piece is scanned once. read then takes the bytes before that point and reports whether to close
 * after answering, the announced body length and any transfer coding.
 */
#include "RequestHead.h"

#include <QList>

#include <limits>

namespace marovane {

namespace {

// A header value of decimal digits alone; nullopt for anything else, the largest qint64 for a
// number of more digits than it holds.
std::optional<qint64> decimalLength(const QByteArray &value)
{
    if (value.isEmpty())
        return std::nullopt;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Saturates so the count never wraps: past this bound another digit could overflow, so the
        // count becomes the largest qint64 and stays there, since that value exceeds the bound for
        // every later digit.
        if (length > (std::numeric_limits<qint64>::max() - 9) / 10)
            length = std::numeric_limits<qint64>::max();
        else
            length = length * 10 + (c - '0');
    }
    return length;
}

} // namespace

qsizetype RequestHead::endOf(const QByteArray &bytes, qsizetype from)
{
    // Leading CR and LF are skipped so that blank lines before the request line are not taken for
    // the blank line that ends the head.
    qsizetype at = 0;
    while (at < bytes.size() && (bytes.at(at) == '\r' || bytes.at(at) == '\n'))
        ++at;
    for (qsizetype lineEnd = bytes.indexOf('\n', qMax(at, from)); lineEnd >= 0;
         lineEnd = bytes.indexOf('\n', lineEnd + 1)) {
        // In "GET / HTTP/1.1\r\n\r\n" the LF at 15 is followed by CR at 16 and LF at 17, so the
        // head length is 18.
        qsizetype next = lineEnd + 1;
        if (next < bytes.size() && bytes.at(next) == '\r')
            ++next;
        if (next < bytes.size() && bytes.at(next) == '\n')
            return next + 1;
    }
    return -1;
}

RequestHead RequestHead::read(const QByteArray &head)
{
    RequestHead result;
    QList<QByteArray> lines = head.split('\n');
    // Empty lines before the request line are allowed and ignored.
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return result;
    bool http10 = lines.first().trimmed().endsWith("HTTP/1.0");
    bool close = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "connection") {
            const QByteArray options = value.toLower();
            if (options.contains("close"))
                close = true;
            // Keep-alive only undoes the HTTP/1.0 default; a "close" in the same header still sets
            // closeAfterAnswer.
            if (options.contains("keep-alive"))
                http10 = false;
        } else if (name == "transfer-encoding") {
            result.transferEncoding = true;
        } else if (name == "content-length") {
            const std::optional<qint64> length = decimalLength(value);
            if (length && (!result.contentLength || *length > *result.contentLength))
                result.contentLength = length;
        }
    }
    result.closeAfterAnswer = close || http10;
    return result;
}

} // namespace marovane
