/*
 * Wraps protocol texts in two RC4 layers, each written out as uppercase hex, and removes them
 * again. The protocol key is on one layer; the other uses either the call key (requests) or the
 * reply key derived from rand (call data). Each decipher function undoes the layers in reverse
 * order and rejects input whose middle layer is not pure hex text. The plain codecs that rest on
 * these layers live here too: hex, radix numbers, percent-escaping, wall-clock seconds, the rand
 * of a call, text decoding with a GBK fallback and fresh call keys.
 */
#include "ProtocolCipher.h"

#include "common/Gbk.h"
#include "common/TextUtil.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <limits>
#include <utility>

namespace marovane {

namespace {

// A deciphered layer is read as a C text: it ends at the first zero byte.
QByteArray upToZero(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Value of one hex digit, -1 for any other character.
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Empty bytes count as hex text because the loop finds nothing to reject. An empty inner layer
// therefore passes here, and in decipherData it yields an empty document.
bool isHexText(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

ProtocolCipher::ProtocolCipher(QByteArray protocolKey, qint64 replyKeyFactor)
    : protocolKey(std::move(protocolKey))
    , replyKeyFactor(replyKeyFactor)
{
}

std::optional<QByteArray> ProtocolCipher::decipherCallKey(const QString &data) const
{
    bool ok = false;
    // An odd-length text still counts as ok when its last lone character is a hex digit.
    const QByteArray enciphered = hexToBytes(data, &ok);
    if (!ok)
        return std::nullopt;
    // For example, deciphered bytes "abc\0xyz" give the key "abc". A result whose first byte is
    // zero is empty and is refused.
    QByteArray callKey = upToZero(rc4(protocolKey, enciphered));
    if (callKey.isEmpty())
        return std::nullopt;
    return callKey;
}

QString ProtocolCipher::encipherRequest(const QString &escapedEnvelope, const QByteArray &callKey) const
{
    // The envelope is already percent-escaped, so it is ASCII and toLatin1 keeps every character.
    // The outer layer enciphers the hex text of the inner one, which is why decipherRequest has to
    // check for hex between the two steps.
    const QString inner = bytesToHex(rc4(protocolKey, escapedEnvelope.toLatin1()));
    return bytesToHex(rc4(callKey, inner.toLatin1()));
}

std::optional<QString> ProtocolCipher::decipherData(const QString &data, int rand) const
{
    bool ok = false;
    const QByteArray outer = hexToBytes(data, &ok);
    if (!ok)
        return std::nullopt;
    // Cutting at the zero byte comes before the hex check, so bytes after a terminator do not make
    // a valid inner layer fail.
    const QByteArray innerHex = upToZero(rc4(protocolKey, outer));
    if (!isHexText(innerHex))
        return std::nullopt;
    // No ok flag is needed here because isHexText has already proved that every character is a
    // digit.
    const QByteArray inner = hexToBytes(QString::fromLatin1(innerHex));
    // The reply key is used as its decimal text. For example, rand 42 with factor 1000 gives the
    // key bytes "42000".
    return QString::fromUtf8(upToZero(rc4(replyKey(rand).toLatin1(), inner)));
}

QString ProtocolCipher::encipherCallKey(const QByteArray &callKey) const
{
    return bytesToHex(rc4(protocolKey, callKey));
}

std::optional<QString> ProtocolCipher::decipherRequest(const QString &hex, const QByteArray &callKey) const
{
    bool ok = false;
    const QByteArray outer = hexToBytes(hex, &ok);
    // An empty call key would make rc4 return the data unchanged, so it is refused before any
    // deciphering.
    if (!ok || callKey.isEmpty())
        return std::nullopt;
    // Unlike decipherData, nothing is cut at a zero byte here, so a zero in the middle layer makes
    // isHexText fail.
    const QByteArray innerHex = rc4(callKey, outer);
    if (!isHexText(innerHex))
        return std::nullopt;
    const QByteArray escaped = rc4(protocolKey, hexToBytes(QString::fromLatin1(innerHex)));
    // A plain percent-decoding is tried first, and it is accepted only when the result parses as a
    // JSON object.
    QString envelope = QUrl::fromPercentEncoding(escaped);
    if (QJsonDocument::fromJson(envelope.toUtf8()).isObject())
        return envelope;
    // Some clients escape the envelope the way HTML forms do, with "+" for a space.
    QByteArray formEscaped = escaped;
    // The plus signs are replaced in the still-escaped bytes, so a literal plus sent as %2B still
    // decodes to "+".
    formEscaped.replace('+', ' ');
    envelope = QUrl::fromPercentEncoding(formEscaped);
    if (QJsonDocument::fromJson(envelope.toUtf8()).isObject())
        return envelope;
    return std::nullopt;
}

qsizetype ProtocolCipher::findCallKey(
    const QString &hex, const QList<QByteArray> &keys, QString *envelope) const
{
    // Under its own call key the outer layer of a request is hex text from its first byte on; under
    // another key a byte is a hex digit by chance (22 in 256), so the first few bytes rule out a
    // wrong key at a cost that does not grow with the body. Only a key that passes deciphers it all.
    constexpr qsizetype probeBytes = 16;
    bool ok = false;
    // The probe comes from the first 32 hex characters at most, so a shorter body gives a shorter
    // probe. A body whose start is not hex fails for every key at once.
    const QByteArray probe = hexToBytes(hex.left(2 * probeBytes), &ok);
    if (!ok || probe.isEmpty())
        return -1;
    // Keys are tried in list order and the first full match wins, so a key listed twice reports
    // its lowest index. An empty key is skipped because rc4 would pass the probe through
    // unchanged.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).isEmpty() || !isHexText(rc4(keys.at(i), probe)))
            continue;
        // Passing the probe is not enough: a key that fails the full deciphering lets the loop go
        // on to the next key.
        if (std::optional<QString> text = decipherRequest(hex, keys.at(i))) {
            if (envelope)
                *envelope = std::move(*text);
            return i;
        }
    }
    return -1;
}

QString ProtocolCipher::encipherData(const QString &document, int rand) const
{
    // The exact mirror of decipherData: the document's UTF-8 goes under the reply key, is hexed,
    // and that hex text goes under the protocol key.
    const QString inner = bytesToHex(rc4(replyKey(rand).toLatin1(), document.toUtf8()));
    return bytesToHex(rc4(protocolKey, inner.toLatin1()));
}

QString ProtocolCipher::replyKey(int rand) const
{
    // The product is formed in 64 bits. For example, rand 1234 with factor 7 gives "8638".
    return QString::number(qint64(rand) * replyKeyFactor);
}

QByteArray ProtocolCipher::rc4(const QByteArray &key, const QByteArray &data)
{
    // This return also keeps the key schedule from taking i % 0.
    if (key.isEmpty())
        return data;
    // The key schedule starts from the identity permutation and swaps entries driven by the key
    // bytes, repeating the key cyclically. quint8 arithmetic keeps j reduced modulo 256.
    std::array<quint8, 256> s {};
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    const auto *keyBytes = reinterpret_cast<const quint8 *>(key.constData());
    const qsizetype keyLength = key.size();
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + s[i] + keyBytes[i % keyLength]);
        std::swap(s[i], s[j]);
    }
    const qsizetype size = data.size();
    QByteArray out(size, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const quint8 *>(data.constData());
    auto *to = reinterpret_cast<quint8 *>(out.data());
    quint8 a = 0;
    quint8 b = 0;
    // Each step advances a and b modulo 256, swaps two state bytes and XORs one data byte with the
    // selected state byte. The same call therefore enciphers and deciphers.
    for (qsizetype n = 0; n < size; ++n) {
        a = quint8(a + 1);
        b = quint8(b + s[a]);
        std::swap(s[a], s[b]);
        to[n] = in[n] ^ s[quint8(s[a] + s[b])];
    }
    return out;
}

QString ProtocolCipher::bytesToHex(const QByteArray &bytes)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // The text is sized to exactly two characters per byte and filled directly, high nibble first;
    // for example, byte 0x3A becomes "3A".
    QString text(2 * bytes.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes) {
        *to++ = digits[quint8(c) >> 4];
        *to++ = digits[quint8(c) & 0xf];
    }
    return text;
}

QByteArray ProtocolCipher::hexToBytes(const QString &text, bool *ok)
{
    const qsizetype size = text.size();
    // For example, "ABC" gives two bytes, 0xAB and 0x0C.
    QByteArray bytes((size + 1) / 2, Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    char *to = bytes.data();
    bool allValid = true;
    for (qsizetype i = 0; i < size; i += 2) {
        const int high = hexDigit(from[i]);
        if (i + 1 == size) {
            // A lone last digit is a byte of its own.
            allValid = allValid && high >= 0;
            *to++ = char(high < 0 ? 0 : high);
            break;
        }
        const int low = hexDigit(from[i + 1]);
        // A bad pair still writes a 0 byte and the loop goes on, so the output length depends only
        // on the text length.
        if (high < 0 || low < 0) {
            allValid = false;
            *to++ = 0;
        } else {
            *to++ = char(high << 4 | low);
        }
    }
    if (ok)
        *ok = allValid;
    return bytes;
}

qint64 ProtocolCipher::parseRadix(const QString &text, int radix)
{
    // Valid results are never negative, so -1 cannot be mistaken for a value.
    if (text.isEmpty() || radix < 2 || radix > 36)
        return -1;
    qint64 value = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'z')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z')
            digit = c - u'A' + 10;
        if (digit < 0 || digit >= radix)
            return -1;
        // This test holds exactly when value * radix + digit still fits in qint64, since integer
        // division rounds down. It runs before the multiplication, so nothing ever overflows.
        if (value > (std::numeric_limits<qint64>::max() - digit) / radix)
            return -1;
        value = value * radix + digit;
    }
    return value;
}

QString ProtocolCipher::urlEscape(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString ProtocolCipher::urlUnescape(const QString &text)
{
    // The escaped form is ASCII, and fromPercentEncoding reads the decoded bytes as UTF-8.
    return QUrl::fromPercentEncoding(text.toLatin1());
}

qint64 ProtocolCipher::unixSeconds(const QDateTime &localDateTime)
{
    // Wall-clock difference: both ends are read as plain dates and times, without a zone.
    static const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0), Qt::UTC);
    // Both ends are built in UTC, so secsTo applies no zone or daylight-saving shift. For example,
    // local 1970-01-02 08:00 gives 86400.
    const QDateTime wall(localDateTime.date(), localDateTime.time(), Qt::UTC);
    return origin.secsTo(wall);
}

QString ProtocolCipher::unixSecondsText(const QDateTime &localDateTime)
{
    return QString::number(unixSeconds(localDateTime));
}

int ProtocolCipher::randFromSum(qint32 uptimeMs, qint64 stampSeconds)
{
    // Format 'f' with no decimals never writes an exponent. For example, 1700000123 + 5000 gives
    // "1700005123", and its last four characters "5123" go to wholeNumber.
    const double sum = double(uptimeMs) + double(stampSeconds);
    const QString digits = QString::number(sum, 'f', 0);
    return wholeNumber(digits.right(4));
}

QString ProtocolCipher::bytesAsText(const QByteArray &bytes)
{
    const QByteArray text = upToZero(bytes);
    // A stateless decoder makes hasError reflect this text alone. Any invalid UTF-8 sequence sends
    // the whole text to the GBK decoder.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (!utf8.hasError())
        return decoded;
    return fromGbk(text);
}

QByteArray ProtocolCipher::makeCallKey()
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // One read of the system's generator for the whole key; each character is then mapped onto the
    // alphabet as QRandomGenerator::bounded() does it.
    std::array<quint32, 16> values {};
    QRandomGenerator::system()->fillRange(values.data(), qsizetype(values.size()));
    QByteArray key(qsizetype(values.size()), Qt::Uninitialized);
    for (qsizetype i = 0; i < key.size(); ++i)
        key[i] = alphabet[(quint64(values[size_t(i)]) * 36) >> 32];
    return key;
}

} // namespace marovane
