#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace marovane {

// Who holds the listening sockets on this machine that a connection to a loopback address would
// reach. Any local user may listen on a free port; the client must not take another user's program
// for the service. On Linux the kernel names each listening socket's owner (asked through its socket
// diagnostics, or read from /proc/net/tcp and tcp6 where those cannot be asked); elsewhere nothing
// is known and nothing is refused.
class ListenerOwner
{
public:
    struct Listener
    {
        QHostAddress address;
        quint16 port = 0;
        uint uid = 0;
        bool v6 = false;
    };

    // The listening sockets of a socket table's text (the format of /proc/net/tcp, or of
    // /proc/net/tcp6 when `v6`).
    static QList<Listener> fromTable(const QByteArray &table, bool v6);
    // The owners of the listeners that take connections to `address` on `port`: one bound to that
    // address, or to any address (IPv4 connections reach a dual-stack IPv6 listener too).
    static QList<uint> owners(const QList<Listener> &listeners, const QHostAddress &address, quint16 port);
    static QList<uint> owners(const QByteArray &table, bool v6, const QHostAddress &address, quint16 port)
    {
        return owners(fromTable(table, v6), address, port);
    }

    // The machine's listening TCP sockets, as the kernel tells them; nullopt where it cannot be asked.
    static std::optional<QList<Listener>> machineListeners();

    // Why the client must not talk to `url`: a text for the user when the address is on this machine
    // and a listener there belongs to another regular user; empty otherwise (a remote address, an
    // address of ours, of root's or of a system account, or nothing listening).
    static QString refusal(const QUrl &url);

    // People's accounts; the ids below are root's and the system's own, those above the ones that
    // services get from the system at start (systemd's dynamic users) and nobody's.
    static constexpr uint firstRegularUser = 1000;
    static constexpr uint lastRegularUser = 60000;
};

} // namespace marovane
