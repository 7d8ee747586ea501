#pragma once
// Sockets for the network game: non-blocking TCP over IPv4, and a reactor that
// the main loop pumps once per pass. The reactor hands every socket
// notification and every timer tick to the notification target it was asked
// for, on the pumping thread, in order per socket:
//
//   - NET_READ   data waits on a connected socket (one receive per notice;
//                more data gives another notice at the next pump),
//   - NET_ACCEPT a connection waits on a listening socket (again at every
//                pump until it is accepted),
//   - NET_WRITE  a connected socket has room to send again (only while it
//                is asked for with WantWrite),
//   - NET_CLOSE  the peer closed or reset the connection; sent once, after
//                every NET_READ for data that arrived before the close.
//
// Targets are the hidden-window stand-ins: a socket handler opens one, asks
// for notices on its sockets and runs timers on it. Nothing outside this
// layer sees a POSIX type; sockets are plain ints, -1 for none.

#include <cstdint>
#include <string>

namespace platform::net {

enum : unsigned {
    NET_READ = 1,
    NET_WRITE = 2,
    NET_ACCEPT = 8,
    NET_CLOSE = 32,
};

// What a target receives.
struct Notice {
    enum Kind { Socket, Timer, Destroy };
    Kind kind = Socket;
    int socket = -1;     // Socket: the socket concerned
    unsigned event = 0;  // Socket: NET_READ, NET_WRITE, NET_ACCEPT or NET_CLOSE
    int error = 0;       // Socket: the system error that came with it (0 = none)
    int timer = 0;       // Timer: the timer's id
};

class INoticeTarget {
public:
    virtual ~INoticeTarget() = default;
    virtual void OnNotice(int target, const Notice& notice) = 0;
};

// An IPv4 peer address, as accept gives it.
struct PeerAddress {
    uint8_t ip[4] = {};
    uint16_t port = 0;
};

// ---------------------------------------------------------------- targets and timers

// Opens a target that routes notices to `sink`; returns its id (> 0).
int OpenTarget(INoticeTarget* sink);
// Closes a target: its timers stop, its sockets stop notifying, and the sink
// gets one Destroy notice first.
void CloseTarget(int target);
bool TargetExists(int target);
// Runs timer `id` of the target every `intervalMs` on the platform clock;
// starting a running timer again restarts it.
bool StartTimer(int target, int id, uint32_t intervalMs);
void StopTimer(int target, int id);

// Sends the notices named in `events` (NET_* bits) about the socket to the
// target; 0 stops them.
bool Select(int socket, int target, unsigned events);
// Adds or removes NET_WRITE on a selected socket, keeping its target and the
// other notices; false when the socket is not selected.
bool WantWrite(int socket, bool on);

// Waits up to timeoutMs (0 = not at all) for socket activity and hands out
// every notice and due timer tick. Calls from inside a notice return at once.
void Pump(int timeoutMs);

// ---------------------------------------------------------------- sockets

// A new TCP socket; -1 on failure (error in `error`).
int CreateTcpSocket(int* error = nullptr);
// Resolves a host name or a dotted address to an IPv4 address.
bool Resolve(const std::string& host, uint8_t ip[4]);
// Connects, waiting at most timeoutMs; true only once connected.
bool Connect(int socket, const uint8_t ip[4], int port, uint32_t timeoutMs, int* error = nullptr);
// Binds to every local IPv4 address at the port (0 = one the system picks)
// and listens.
bool Listen(int socket, int port, int backlog, int* error = nullptr);
// The local port of a bound socket; 0 when unknown.
int LocalPort(int socket);
// Takes a waiting connection; -1 when none or on failure.
int Accept(int listener, PeerAddress* peer, int* error = nullptr);
// One receive of at most `capacity` bytes without waiting: the count, 0 when
// the peer has closed, -1 on an error or when nothing waits (`error` tells).
int Receive(int socket, void* buffer, int capacity, int* error = nullptr);
// Sends part of the bytes, waiting at most timeoutMs for room when the peer
// does not read; the count accepted, or -1 with `error` set. With timeoutMs 0
// it never waits and accepts 0 bytes when there is no room. A dead peer is an
// error, never a signal.
int Send(int socket, const void* data, int count, uint32_t timeoutMs, int* error = nullptr);
// Ends both directions but keeps the socket: its target then gets NET_CLOSE.
void Shutdown(int socket);
// Closes the socket; abortive drops unsent data and resets the peer.
int Close(int socket, bool abortive);
// An orderly close that never waits: the reactor takes the socket over, sends
// `rest` as the peer makes room, then ends the sending direction and closes
// once the peer has closed too, or after deadlineMs of real time at most.
// Nobody gets notices about the socket any more.
void CloseAfterSending(int socket, const void* rest, size_t count, uint32_t deadlineMs);
// Sockets the reactor is still closing that way.
size_t ClosingCount();

// Milliseconds of real, monotonic time. Deadlines that concern a peer follow
// it even where the program's own clock is virtual: the peer lives in real time.
uint64_t MonotonicMs();

// The error code for "nothing there yet" and "timed out".
int WouldBlockError();
int TimedOutError();

}  // namespace platform::net
