#pragma once

#include <QByteArray>
#include <QString>

namespace marovane {

// GBK bytes, used only where bytes are the contract (the plan name digest, the settings file).
QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes);

} // namespace marovane
