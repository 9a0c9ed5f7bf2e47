#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace marovane {

// The cipher of the plan service protocol, shared by the client (RpcChannel) and the local service.
//
// Wire forms, with hex = two uppercase hex digits per byte:
//   key exchange request body:  "DATA=GETRAND?" + time stamp text
//   key exchange reply "data":  hex(RC4(protocol key, call key))
//   call request body:          "DATA=" + hex(RC4(call key, hex(RC4(protocol key, urlEscape(envelope)))))
//   call reply "data":          hex(RC4(protocol key, hex(RC4(reply key of rand, UTF-8 document))))
// The reply key of a call is the decimal text of rand * reply-key factor.
//
// Keys are secrets of the protocol: never log them or put them in a message.
class ProtocolCipher
{
public:
    ProtocolCipher(QByteArray protocolKey, qint64 replyKeyFactor);

    // Client side.
    // The call key carried by the "data" of a key exchange reply; nullopt when it is not hex or
    // deciphers to nothing. Like any C text, the key ends at the first zero byte.
    std::optional<QByteArray> decipherCallKey(const QString &data) const;
    // hex(RC4(call key, hex(RC4(protocol key, text)))) of an already escaped envelope.
    QString encipherRequest(const QString &escapedEnvelope, const QByteArray &callKey) const;
    // The result document of a call from its "data"; nullopt when the hex layers do not decode.
    std::optional<QString> decipherData(const QString &data, int rand) const;

    // Service side.
    QString encipherCallKey(const QByteArray &callKey) const;
    // The envelope text (JSON, percent-decoded) of a call body's hex, when `callKey` is the key it
    // was enciphered with; nullopt otherwise (wrong key, not hex, not an escaped JSON object).
    std::optional<QString> decipherRequest(const QString &hex, const QByteArray &callKey) const;
    // Index in `keys` of the call key a request was enciphered with, -1 when none fits; with
    // `envelope`, the request's envelope text (as decipherRequest gives it) is set there too.
    qsizetype findCallKey(
        const QString &hex, const QList<QByteArray> &keys, QString *envelope = nullptr) const;
    QString encipherData(const QString &document, int rand) const;

    // Both sides.
    QString replyKey(int rand) const;

    // Plain codecs of the protocol.
    // The published RC4 stream cipher; enciphering and deciphering are the same. An empty key
    // leaves the data as it is.
    static QByteArray rc4(const QByteArray &key, const QByteArray &data);
    // Every byte as two uppercase hex digits.
    static QString bytesToHex(const QByteArray &bytes);
    // Two characters per byte from the first; an odd length ends with a one-digit byte. `ok` is set
    // false when a piece is not a hex number (its byte is then 0).
    static QByteArray hexToBytes(const QString &text, bool *ok = nullptr);
    // Value of a text in a radix from 2 to 36 (digits 0-9, then a-z in either case); -1 when the
    // text is empty, holds a character that is not a digit of the radix, or overflows.
    static qint64 parseRadix(const QString &text, int radix = 16);
    // Percent-encoding of the UTF-8 bytes of a text as one URL segment: everything but
    // A-Z a-z 0-9 - . _ ~ is escaped, so any URL or form decoder gives the text back.
    static QString urlEscape(const QString &text);
    static QString urlUnescape(const QString &text);
    // Whole seconds from 1970-01-01 08:00:00 to a local date-time, both read as wall-clock times
    // (on a clock running on UTC+8 this is the Unix time).
    static qint64 unixSeconds(const QDateTime &localDateTime);
    static QString unixSecondsText(const QDateTime &localDateTime);
    // The rand of a call: the last four decimal digits of uptime + time stamp.
    static int randFromSum(qint32 uptimeMs, qint64 stampSeconds);
    // Bytes taken as text as they are: up to the first zero byte, read as UTF-8 when they are valid
    // UTF-8 and as GBK otherwise (older services answer the key exchange in GBK; the rare GBK text
    // that is also valid UTF-8 reads as UTF-8).
    static QString bytesAsText(const QByteArray &bytes);
    // A fresh call key for a key exchange: 16 characters from 0-9 and a-z.
    static QByteArray makeCallKey();

    // Body prefixes of the two POSTs.
    static constexpr char keyExchangePrefix[] = "DATA=GETRAND?";
    static constexpr char dataPrefix[] = "DATA=";

private:
    QByteArray protocolKey;
    qint64 replyKeyFactor;
};

} // namespace marovane
