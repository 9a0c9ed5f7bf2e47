/*
 * Turns the service's command line into a ServiceOptions. parse declares every option on a local
 * QCommandLineParser and settles parse errors, help, version and stray arguments first. It then
 * checks each value in turn and stops at the first bad one, with a message naming it. Whole
 * numbers go through wholeOption's range check; ports, the listen address, the public URL, the
 * zone and the announced version have checks of their own. The caller's options change only when
 * the outcome is Run, and effectivePublishDelay derives the delay when none was given.
 */
#include "ServiceOptions.h"

#include "common/Version.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace marovane {

namespace {

// The bound of --clock-offset in both directions: 366 days, 31,622,400 seconds.
constexpr qint64 maxClockOffset = 366 * 86400;

// A whole number within [lowest, highest], or an error message naming the option.
bool wholeOption(const QCommandLineParser &parser, const QString &name, qint64 lowest, qint64 highest,
    qint64 &value, QString &message)
{
    // An option not given leaves `value` at the default it already holds, and counts as success.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // toLongLong fails on an empty text, on anything but digits after an optional sign, and on
    // numbers beyond qint64; each of these is refused like an out-of-range number.
    const qint64 parsed = parser.value(name).trimmed().toLongLong(&ok);
    // The message quotes the value as given, untrimmed, so the user sees exactly what was typed.
    if (!ok || parsed < lowest || parsed > highest) {
        message = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                      .arg(name)
                      .arg(lowest)
                      .arg(highest)
                      .arg(parser.value(name));
        return false;
    }
    // `value` is written only after every check has passed.
    value = parsed;
    return true;
}

} // namespace

qint64 ServiceOptions::effectivePublishDelay() const
{
    if (publishDelay >= 0)
        return publishDelay;
    // Example: the default interval of 300 gives min(5, 75) = 5 seconds, an interval of 12 gives
    // 3, and intervals of 1 to 3 give 0. The result always stays below the interval, just as parse
    // requires of a given delay.
    return std::min<qint64>(5, interval / 4);
}

ServiceOptions::Outcome ServiceOptions::parse(
    const QStringList &arguments, ServiceOptions &options, QString &message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The local plan service: draws on a schedule, kept in SQLite, served over the enciphered "
        "protocol, with the newest issue, the page and the program update."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the program version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port to listen on, 0 for any free port (default 19200)."),
            QStringLiteral("N")},
        {QStringLiteral("also-port"),
            QStringLiteral("A further port to answer on alike, such as 19300, the clients' first address; "
                           "may be given more than once."),
            QStringLiteral("N")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
            QStringLiteral("ADDRESS")},
        {QStringLiteral("db"),
            QStringLiteral("SQLite file of the draws (default: draws.sqlite in the user's data "
                           "folder)."),
            QStringLiteral("FILE")},
        {QStringLiteral("interval"), QStringLiteral("Seconds between draws (default 300)."),
            QStringLiteral("SECONDS")},
        {QStringLiteral("publish-delay"),
            QStringLiteral(
                "Seconds from a draw's scheduled time to its result (default 5, at most a quarter of the "
                "interval)."),
            QStringLiteral("SECONDS")},
        {QStringLiteral("history"),
            QStringLiteral("Past draws made on first start (default 100, at least 50)."),
            QStringLiteral("N")},
        {QStringLiteral("protocol-config"),
            QStringLiteral(
                "Protocol configuration file (default: the protocol.ini shipped with the program)."),
            QStringLiteral("FILE")},
        {QStringLiteral("public-url"),
            QStringLiteral("Base of the addresses announced to clients (default http://ADDRESS:PORT)."),
            QStringLiteral("URL")},
        {QStringLiteral("update-version"),
            QStringLiteral("Program version announced to clients (default the current version)."),
            QStringLiteral("VERSION")},
        {QStringLiteral("update-file"),
            QStringLiteral(
                "Program update served to clients; its signed manifest is read from FILE.manifest."),
            QStringLiteral("FILE")},
        {QStringLiteral("zone"),
            QStringLiteral("Time zone the draw times are written in: an IANA name such as Asia/Shanghai, "
                           "or UTC+08:00 (default: the machine's)."),
            QStringLiteral("ZONE")},
        {QStringLiteral("clock-offset"),
            QStringLiteral("Run the service's clock SECONDS ahead of the machine's (negative: behind), "
                           "for trying clients against a service whose clock is not theirs."),
            QStringLiteral("SECONDS")},
        {QStringLiteral("update-key"),
            QStringLiteral("Secret key file (from marovane-sign keygen) to sign the update file with, "
                           "as the announced version for this platform, instead of reading FILE.manifest."),
            QStringLiteral("KEYFILE")},
    });

    // Unknown options and options missing their value fail here. Because help, version and stray
    // arguments are checked only after this, "--help extra" prints the help rather than an error.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return Outcome::Error;
    }
    if (parser.isSet(help)) {
        message = parser.helpText();
        return Outcome::Help;
    }
    if (parser.isSet(version)) {
        message = QStringLiteral("marovane-service %1").arg(QString::fromLatin1(programVersionText));
        return Outcome::Version;
    }
    // The service takes no positional arguments; only the first stray one is named.
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return Outcome::Error;
    }

    // Built apart from `options` and copied over only at the end, so a failed parse leaves the
    // caller's options untouched.
    ServiceOptions result;
    // The current version is announced unless --update-version replaces it below.
    result.announcedVersion = QString::fromLatin1(programVersionText);
    // Port and history pass through qint64 temporaries because wholeOption writes qint64. The
    // range checks guarantee that the narrowing at the end of this step loses nothing.
    qint64 port = result.port;
    qint64 history = result.initialDraws;
    // The chain stops at the first bad option, so only that option's message is reported.
    if (!wholeOption(parser, QStringLiteral("port"), 0, 65535, port, message)
        || !wholeOption(parser, QStringLiteral("interval"), 1, 86400, result.interval, message)
        || !wholeOption(parser, QStringLiteral("publish-delay"), 0, 86400, result.publishDelay, message)
        || !wholeOption(parser, QStringLiteral("history"), 50, 100000, history, message)
        || !wholeOption(parser, QStringLiteral("clock-offset"), -maxClockOffset, maxClockOffset,
            result.clockOffset, message))
        return Outcome::Error;
    // --also-port may repeat. Each value must lie in 1 to 65535, differ from the main port and not
    // repeat an earlier one. With --port 19200, "--also-port 19300 --also-port 19300" fails on the
    // second 19300.
    for (const QString &given : parser.values(QStringLiteral("also-port"))) {
        bool ok = false;
        const uint also = given.trimmed().toUInt(&ok);
        if (!ok || also == 0 || also > 65535 || also == port || result.alsoPorts.contains(quint16(also))) {
            message = QStringLiteral("--also-port wants another port from 1 to 65535, not \"%1\"").arg(given);
            return Outcome::Error;
        }
        result.alsoPorts.append(quint16(also));
    }
    // The range checks above keep both narrowings exact: the port fits 0 to 65535, and history
    // fits 50 to 100000.
    result.port = quint16(port);
    result.initialDraws = int(history);
    // An unset delay is still -1 and always passes. A given delay must stay below the interval:
    // interval 10 with delay 10 is refused, and delay 9 is accepted.
    if (result.publishDelay >= result.interval) {
        message = QStringLiteral("--publish-delay must be shorter than --interval");
        return Outcome::Error;
    }

    if (parser.isSet(QStringLiteral("listen"))) {
        const QString address = parser.value(QStringLiteral("listen")).trimmed();
        // setAddress accepts only numeric IP text, so the name "localhost" is mapped to the IPv4
        // loopback by hand.
        if (address == QLatin1String("localhost"))
            result.listenAddress = QHostAddress(QHostAddress::LocalHost);
        else if (!result.listenAddress.setAddress(address)) {
            message = QStringLiteral("--listen wants an IP address, not \"%1\"").arg(address);
            return Outcome::Error;
        }
    }
    // An option not given yields an empty string here, which each of these fields takes as its
    // default.
    result.databaseFile = parser.value(QStringLiteral("db"));
    result.protocolConfigFile = parser.value(QStringLiteral("protocol-config"));
    result.updateFile = parser.value(QStringLiteral("update-file"));
    result.updateKeyFile = parser.value(QStringLiteral("update-key"));
    // Signing needs a file to sign, so a key without --update-file is refused.
    if (!result.updateKeyFile.isEmpty() && result.updateFile.isEmpty()) {
        message = QStringLiteral("--update-key needs --update-file");
        return Outcome::Error;
    }

    if (parser.isSet(QStringLiteral("public-url"))) {
        const QUrl url(parser.value(QStringLiteral("public-url")), QUrl::StrictMode);
        // The public URL must be a well-formed http or https URL with a host, and must have
        // neither a query nor a fragment.
        if (!url.isValid()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
            message = QStringLiteral("--public-url wants an http or https address, not \"%1\"")
                          .arg(parser.value(QStringLiteral("public-url")));
            return Outcome::Error;
        }
        result.publicUrl = url.toString(QUrl::StripTrailingSlash);
    }
    if (parser.isSet(QStringLiteral("zone"))) {
        const QString given = parser.value(QStringLiteral("zone")).trimmed();
        result.drawZone = QTimeZone(given.toUtf8());
        // A blank value is refused along with any zone id that QTimeZone does not recognise.
        if (given.isEmpty() || !result.drawZone.isValid()) {
            message
                = QStringLiteral("--zone wants a time zone such as Asia/Shanghai or UTC+08:00, not \"%1\"")
                      .arg(given);
            return Outcome::Error;
        }
    }
    if (parser.isSet(QStringLiteral("update-version"))) {
        // Clients compare versions as decimal numbers.
        static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6})?$"));
        const QString given = parser.value(QStringLiteral("update-version")).trimmed();
        // Accepts one to six digits, optionally followed by a dot and one to six more: "1.5" and
        // "12" pass, while "1.5.2" and "v1.5" are refused.
        if (!decimal.match(given).hasMatch()) {
            message = QStringLiteral("--update-version wants a decimal version such as 1.5, not \"%1\"")
                          .arg(given);
            return Outcome::Error;
        }
        result.announcedVersion = given;
    }
    // Only here, on success, does the caller's `options` receive the parsed values.
    options = result;
    return Outcome::Run;
}

} // namespace marovane
