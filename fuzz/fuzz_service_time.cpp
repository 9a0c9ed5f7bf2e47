// What the client reads of the service's time: the Date header of an answer, and the newest and the
// upcoming draw time of a "newestdraw" reply, from which it chooses the zone of the draw times.
// Input: the Date header, the newest draw time and the upcoming draw time, cut by "\n~~~\n" lines.

#include "FuzzSupport.h"

#include "common/HttpDate.h"
#include "session/DrawTimeZone.h"
#include "session/ServiceClock.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marovane;
    const QList<QByteArray> parts = fuzz::pieces(data, size);
    const QByteArray header = parts.value(0);
    const std::optional<qint64> date = parseHttpDate(header);
    const fuzz::FixedClock machine;
    ServiceClock service(machine);
    if (date) {
        // A date read back from its IMF-fixdate is the same date.
        const QByteArray written = formatHttpDate(*date);
        MAROVANE_FUZZ_CHECK(parseHttpDate(written) == date, header + "\n" + written);
        service.addDate(*date, 30);
        MAROVANE_FUZZ_CHECK(service.known(), header);
        MAROVANE_FUZZ_CHECK(std::abs(service.now() - *date) <= 1, header);
    }
    const QString newest = QString::fromUtf8(parts.value(1));
    const QString upcoming = QString::fromUtf8(parts.value(2));
    static const QTimeZone zones[] = {QTimeZone("UTC"), QTimeZone("Asia/Kolkata"), QTimeZone()};
    for (const QTimeZone &machineZone : zones) {
        DrawTimeZone zone;
        zone.fit(newest, upcoming, service.now(), machineZone);
        MAROVANE_FUZZ_CHECK(zone.isMachineZone()
                || (zone.offsetSeconds() % DrawTimeZone::offsetStep == 0
                    && zone.offsetSeconds() >= DrawTimeZone::lowestOffset
                    && zone.offsetSeconds() <= DrawTimeZone::highestOffset),
            parts.value(1) + "\n" + parts.value(2));
        // A text that cannot be read is a time long past, so the client polls rather than waits.
        if (!DrawTimeZone::readText(upcoming).isValid())
            MAROVANE_FUZZ_CHECK(zone.toUnix(upcoming, machineZone) == 0, parts.value(2));
    }
    return 0;
}
