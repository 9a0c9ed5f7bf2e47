#pragma once

#include "ServiceLimits.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace marovane {

// The command line of marovane-service.
struct ServiceOptions
{
    QHostAddress listenAddress {QHostAddress::LocalHost};
    quint16 port = 19200; // 0: any free port
    QList<quint16> alsoPorts; // further ports answered alike, so that no one else can hold them
    QString databaseFile; // empty: draws.sqlite in the user's data folder
    qint64 interval = 300; // seconds between draws
    qint64 publishDelay = -1; // seconds from a draw's time to its result; -1: chosen from the interval
    int initialDraws = 100; // past draws made on first start
    QString protocolConfigFile; // empty: the protocol.ini shipped with the program
    QString publicUrl; // base of the announced addresses; empty: http://<listen address>:<port>
    QString announcedVersion; // "version" of the "init" result
    QString updateFile; // served at the announced "proupurl", with <file>.manifest beside it
    QString updateKeyFile; // publisher's secret key file: the service signs the update file itself
    QTimeZone drawZone; // the zone of the draw time texts; invalid: the machine's
    qint64 clockOffset = 0; // seconds the service's clock runs ahead of the machine's (for tests)
    ServiceLimits limits; // what one client may take of the service; not on the command line

    enum class Outcome { Run, Help, Version, Error };

    // Parse a command line (program name first). On Help and Version, `message` is the text to
    // print; on Error, it says what is wrong.
    static Outcome parse(const QStringList &arguments, ServiceOptions &options, QString &message);

    // The publish delay in effect: the given one, or a few seconds, less for short intervals.
    qint64 effectivePublishDelay() const;
};

} // namespace marovane
