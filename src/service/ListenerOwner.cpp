/*
 * Finds which local users own listening TCP sockets that a loopback URL would reach, and builds a
 * refusal text when one belongs to another regular user. On Linux machineListeners asks the kernel
 * over a netlink socket-diagnostics socket. When that fails, refusal falls back to parsing
 * /proc/net/tcp and tcp6 with fromTable. owners then filters the listeners by port and reachable
 * address, and isRegularOtherUser decides which owners count.
 */
#include "ListenerOwner.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#endif

namespace marovane {

// The last argument is the lowest level enabled by default, so warnings from this category stay
// silent unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcListener, "marovane.service.listener", QtFatalMsg)

namespace {

// The value of the "st" column for listening sockets in the /proc socket tables.
constexpr char listenState[] = "0A";
// A socket table is a few lines per socket; one past this size is not read whole.
constexpr qint64 tableLimit = 64 * 1024 * 1024;

// An address as a socket table writes it: the bytes of each 32-bit word in the machine's order.
std::optional<QHostAddress> tableAddress(const QByteArray &hex, bool v6)
{
    const qsizetype words = v6 ? 4 : 1;
    // An IPv4 address is 8 hex digits and an IPv6 address is 32; any other length is rejected.
    if (hex.size() != words * 8)
        return std::nullopt;
    quint8 bytes[16];
    for (qsizetype w = 0; w < words; ++w) {
        bool ok = false;
        const quint32 word = hex.mid(w * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // Each parsed word is stored in native byte order. On a little-endian machine "0100007F"
        // becomes the bytes 7F 00 00 01, which read big-endian below give 127.0.0.1.
        std::memcpy(bytes + 4 * w, &word, 4);
    }
    if (!v6)
        return QHostAddress(qFromBigEndian<quint32>(bytes));
    return QHostAddress(bytes);
}

bool reaches(const QHostAddress &listening, bool v6, const QHostAddress &target)
{
    if (listening == target)
        return true;
    // An IPv4 listener reaches the target only when bound to that exact address or to 0.0.0.0.
    if (!v6)
        return listening == QHostAddress(QHostAddress::AnyIPv4);
    // An IPv6 listener on :: is taken to accept every target, IPv4 ones included.
    if (listening == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    // An IPv6 socket bound to an IPv4-mapped address takes that IPv4 address's connections.
    bool mapped = false;
    const quint32 v4 = listening.toIPv4Address(&mapped);
    return mapped && target.protocol() == QAbstractSocket::IPv4Protocol && v4 == target.toIPv4Address();
}

QByteArray readTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel writes these files as they are read; their size reads 0, so does atEnd().
    QByteArray text;
    // Reads 64 KiB chunks until an empty read, stopping once the limit is held, so the text can
    // pass the limit by less than one chunk. A line cut there is dropped by fromTable as
    // malformed.
    while (text.size() < tableLimit) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    return text;
}

bool isRegularOtherUser(uint uid)
{
#ifdef Q_OS_UNIX
    // For a process running as 1000, uid 1001 counts; its own uid, 0, 999 and 65534 do not.
    return uid != uint(::getuid()) && uid >= ListenerOwner::firstRegularUser
        && uid <= ListenerOwner::lastRegularUser;
#else
    Q_UNUSED(uid)
    return false;
#endif
}

} // namespace

QList<ListenerOwner::Listener> ListenerOwner::fromTable(const QByteArray &table, bool v6)
{
    QList<Listener> found;
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid ..."
    for (const QByteArray &line : table.split('\n')) {
        // simplified() collapses the runs of blanks, so the fields index alike on every line: 1
        // local address, 3 state, 7 uid. The heading line fails the state test.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(3) != listenState)
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2)
            continue;
        bool portOk = false;
        bool uidOk = false;
        // The port is hex, so "1F90" is 8080; the uid is decimal.
        const uint port = local.at(1).toUInt(&portOk, 16);
        const uint uid = fields.at(7).toUInt(&uidOk);
        const std::optional<QHostAddress> address = tableAddress(local.at(0), v6);
        // Lines with a bad port, uid or address are skipped rather than failing the table.
        if (portOk && port <= 0xffff && uidOk && address)
            found.append({*address, quint16(port), uid, v6});
    }
    return found;
}

QList<uint> ListenerOwner::owners(const QList<Listener> &listeners, const QHostAddress &address, quint16 port)
{
    // A uid appears once per matching listener, so duplicates are possible.
    QList<uint> found;
    for (const Listener &listener : listeners) {
        if (listener.port == port && reaches(listener.address, listener.v6, address))
            found.append(listener.uid);
    }
    return found;
}

std::optional<QList<ListenerOwner::Listener>> ListenerOwner::machineListeners()
{
#ifdef Q_OS_LINUX
    // The kernel's socket diagnostics hand over the listening sockets alone, however many
    // connections the machine holds (the tables in /proc list every one of them).
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // A one-second receive limit keeps a silent kernel from blocking the caller; a failed
    // setsockopt is not checked.
    const timeval wait {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    QList<Listener> found;
    bool complete = true;
    for (const int family : {AF_INET, AF_INET6}) {
        struct
        {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } ask {};
        // The request is one netlink message whose length covers the header and the diagnostic
        // request.
        ask.header.nlmsg_len = sizeof ask;
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        ask.request.sdiag_family = quint8(family);
        ask.request.sdiag_protocol = IPPROTO_TCP;
        // The state mask selects listening sockets only.
        ask.request.idiag_states = 1u << TCP_LISTEN;
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
            complete = false;
            break;
        }
        bool done = false;
        // Aligned so the NLMSG macros can read headers straight from the buffer.
        alignas(nlmsghdr) char buffer[32768];
        while (!done) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // A timeout, error or closed socket marks the dump incomplete.
            if (got <= 0) {
                complete = false;
                break;
            }
            int left = int(got);
            // One datagram can carry several messages; NLMSG_OK stops at the first one that does
            // not fit in what was received.
            for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, left);
                 message = NLMSG_NEXT(message, left)) {
                // NLMSG_DONE ends this family's dump; the next family is then asked.
                if (message->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                // A kernel error or a message too short to hold socket details discards the whole
                // answer.
                if (message->nlmsg_type == NLMSG_ERROR
                    || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    complete = false;
                    done = true;
                    break;
                }
                const auto *socketInfo = static_cast<const inet_diag_msg *>(NLMSG_DATA(message));
                Listener listener;
                // The kernel gives the port in network byte order.
                listener.port = qFromBigEndian<quint16>(&socketInfo->id.idiag_sport);
                listener.uid = socketInfo->idiag_uid;
                listener.v6 = family == AF_INET6;
                // IPv6 addresses are 16 raw bytes; for IPv4 only the first word of idiag_src is
                // read, big-endian.
                listener.address = listener.v6
                    ? QHostAddress(reinterpret_cast<const quint8 *>(socketInfo->id.idiag_src))
                    : QHostAddress(qFromBigEndian<quint32>(socketInfo->id.idiag_src));
                found.append(listener);
            }
        }
        if (!complete)
            break;
    }
    ::close(fd);
    // A partial list is never returned, so the caller falls back to the /proc tables instead of
    // trusting it.
    if (!complete)
        return std::nullopt;
    return found;
#else
    return std::nullopt;
#endif
}

QString ListenerOwner::refusal(const QUrl &url)
{
#ifdef Q_OS_LINUX
    const QString host = url.host();
    QList<QHostAddress> targets;
    // Only the name localhost and literal loopback addresses are checked; other host names are not
    // resolved and are never refused.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        targets = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    else if (const QHostAddress address(host); !address.isNull() && address.isLoopback())
        targets = {address};
    if (targets.isEmpty())
        return {};
    // Without an explicit port, https means 443 and any other scheme 80.
    const quint16 port = quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    std::optional<QList<Listener>> listeners = machineListeners();
    // The /proc tables are read only when the kernel could not be asked.
    if (!listeners) {
        listeners = fromTable(readTable(QStringLiteral("/proc/net/tcp")), false)
            + fromTable(readTable(QStringLiteral("/proc/net/tcp6")), true);
    }
    for (const QHostAddress &target : targets) {
        // The first listener of another regular user decides, even when one of ours also matches
        // the same port.
        for (const uint uid : owners(*listeners, target, port)) {
            if (!isRegularOtherUser(uid))
                continue;
            qCWarning(lcListener).noquote()
                << QStringLiteral("port %1 on %2 is held by another user (uid %3); not the service")
                       .arg(port)
                       .arg(target.toString())
                       .arg(uid);
            // The user-facing text names the port and the owner's uid.
            return QStringLiteral("本机端口%1被其他用户（uid %2）的程序占用，不是本机的服务，已拒绝连接。")
                .arg(port)
                .arg(uid);
        }
    }
    return {};
#else
    Q_UNUSED(url)
    return {};
#endif
}

} // namespace marovane
