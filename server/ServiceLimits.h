#pragma once

#include <QtGlobal>

namespace marovane {

// What one client may take of the service's connections, memory and call keys, so that a flood
// from one program on the machine leaves room for the others. Every local user comes from the same
// loopback address, so the limits of one address are generous and those of one connection tight.
// These are the service's defaults; the tests shrink them to see them work.
struct ConnectionLimits
{
    // Open connections in all and from one address. A browser keeps six to a host, the client one;
    // eight busy addresses at the per-address cap still leave half of the total to the others.
    int connections = 1024;
    int connectionsPerAddress = 64;
    // A request must arrive whole within this time of its first byte (a new connection's first
    // request: of the opening), however it trickles in.
    int requestDeadlineMs = 10000;
    // A kept-alive connection with no request under way is closed after this time.
    int idleLimitMs = 15000;
    // The request line and headers, and the body: the protocol's bodies are a few hundred bytes,
    // and the protocol handler refuses any beyond 64 KiB.
    qint64 headBytes = 8 * 1024;
    qint64 bodyBytes = 64 * 1024;
    // Every request may hold this much while it arrives; what a request holds beyond it comes out
    // of one budget shared by all connections, so that large bodies cannot fill the memory and the
    // small requests of real clients are never turned away for them.
    qint64 reservedRequestBytes = 16 * 1024;
    qint64 sharedRequestBytes = 16 * 1024 * 1024;
    // Waiting connections the system keeps for the service to accept: a burst of new connections
    // must not crowd out a client's (a dropped connection attempt is retried only a second later).
    int listenBacklog = 1024;
    // A refused request's answer gets this long to reach its client while the rest of the request
    // is read and dropped, before the connection is cut.
    int refusalLingerMs = 2000;
};

struct CallKeyLimits
{
    // Seconds a key waits for its call.
    qint64 lifetime = 30;
    // Unused keys one connection holds; its next key exchange pushes out its own oldest one.
    int perConnection = 4;
    // Keys waiting in all: twice what the open connections may hold (see ServiceLimits::fitted).
    // The keys of a closed connection stay usable, since a client may make its call on another
    // connection than its key exchange, and they are the first to go when the pool is full.
    int capacity = 8192;
};

struct ServiceLimits
{
    ConnectionLimits connections;
    CallKeyLimits callKeys;

    // Descriptors kept back from the connections for the store, the update file and Qt itself.
    static constexpr int reservedDescriptors = 64;

    // The limits fitted to the number of files this process may open (0: unknown), and the key pool
    // to the connections: every open connection's keys fit in the pool with as many again left for
    // the keys of closed connections, so no open connection's key is ever pushed out by others.
    ServiceLimits fitted(qint64 openFileLimit) const;
};

} // namespace marovane
