#pragma once

#include <QRandomGenerator>
#include <QString>

namespace marovane {

// The random part of a draw. The service hands it the system's random source; tests hand it a
// generator with a fixed seed.
class DrawGenerator final
{
public:
    explicit DrawGenerator(QRandomGenerator &random);

    // A uniformly random order of the numbers 01..10 (Fisher-Yates), joined by ",".
    QString numbers();
    // A non-zero seed that fits a signed 32-bit integer, uniform over 1 .. 2^31 - 1.
    qint32 seed();

private:
    QRandomGenerator &random;
};

} // namespace marovane
