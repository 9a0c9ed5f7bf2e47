#include "PlanService.h"
#include "ServiceOptions.h"
#include "common/Clock.h"
#include "common/Version.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace marovane;

namespace {

// The machine's clock moved by a fixed offset, for a service whose clock is not its clients'.
class OffsetClock final : public Clock
{
public:
    explicit OffsetClock(qint64 offsetSeconds)
        : offsetMs(offsetSeconds * 1000)
    {
    }
    qint64 now() const override
    {
        const qint64 ms = nowMs();
        return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    }
    qint32 uptime() const override { return SystemClock::instance().uptime(); }
    qint64 nowMs() const override { return SystemClock::instance().nowMs() + offsetMs; }
    qint64 monotonicMs() const override { return SystemClock::instance().monotonicMs(); }

private:
    qint64 offsetMs;
};

// Every connection takes a file descriptor, and the soft limit a shell gives a program (often 1,024)
// is below what the service is built to hold; the hard limit is what the system allows it. The
// service fits its connection cap to whatever limit it ends up with.
void raiseOpenFileLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marovane"));
    QCoreApplication::setApplicationName(QStringLiteral("marovane-service"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(programVersionText));

    ServiceOptions options;
    QString message;
    switch (ServiceOptions::parse(QCoreApplication::arguments(), options, message)) {
    case ServiceOptions::Outcome::Help:
    case ServiceOptions::Outcome::Version:
        std::fprintf(stdout, "%s\n", qPrintable(message));
        return 0;
    case ServiceOptions::Outcome::Error:
        std::fprintf(stderr, "marovane-service: %s\nTry 'marovane-service --help'.\n", qPrintable(message));
        return 2;
    case ServiceOptions::Outcome::Run:
        break;
    }

    raiseOpenFileLimit();
    // Draw numbers, seeds and call keys come from the operating system's random source.
    const OffsetClock clock(options.clockOffset);
    PlanService service(options, clock, *QRandomGenerator::system());
    if (!service.start()) {
        std::fprintf(stderr, "marovane-service: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    std::fprintf(stdout, "marovane-service: serving %s/ on port %u (draws in %s)\n",
        qPrintable(service.baseUrl()), unsigned(service.port()), qPrintable(service.databaseFile()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
