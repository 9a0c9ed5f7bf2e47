/*
 * Converts between QString and GBK bytes with Qt's encoder and decoder, a new one per call, so
 * nothing carries over between calls.
 */
#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace marovane {

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

QString fromGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(bytes);
    return text;
}

} // namespace marovane
