// Non-blocking POSIX sockets and the reactor the main loop pumps. This is the
// only file of the program that includes socket headers.

#include "platform/Net.h"

#include "platform/Platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace platform::net {

namespace {

// Lives from Track until Close or CloseAfterSending. A target of 0 means nobody gets notices for
// this socket, and Pump then leaves it out of the poll.
struct SocketState {
    int target = 0;
    unsigned events = 0;
    bool listening = false;
    bool closeSent = false;  // the close notice went out; the socket is quiet from now on
    uint64_t serial = 0;     // a later socket with the same number is another socket
};

struct Timer {
    uint32_t interval = 0;
    uint32_t last = 0;
};

// The sink is borrowed: nothing here deletes it, so it has to outlive its entry, up to the Destroy
// notice in CloseTarget.
struct Target {
    INoticeTarget* sink = nullptr;
    std::map<int, Timer> timers;
};

// A socket on its way out: the rest of its data goes first, then our end of
// the stream, then we wait for the peer to close.
struct Closing {
    std::vector<uint8_t> rest;
    // Index into rest of the first byte not yet taken by the system.
    size_t sent = 0;
    bool finSent = false;
    // On the RealMs scale, not the platform clock's.
    uint64_t deadline = 0;
};

// The state shared by all functions here. Nothing locks it, so calls have to come from one thread.
struct Reactor {
    std::map<int, SocketState> sockets;
    std::map<int, Closing> closing;
    std::map<int, Target> targets;
    // Starts at 1 because 0 stands for "no target" in SocketState and for failure in OpenTarget.
    int nextTarget = 1;
    uint64_t nextSerial = 1;
    // Above 0 while Pump runs, which is how Pump notices that a handler has called it again.
    int depth = 0;
};

Reactor& State()
{
    // Never destroyed: handlers that live in other statics close their
    // sockets during static destruction, in an order we do not control.
    static Reactor* reactor = new Reactor;
    return *reactor;
}

void SetError(int* error, int value)
{
    if (error)
        *error = value;
}

// The system hands out closed descriptor numbers again, so a new socket overwrites whatever entry
// its number had and gets a serial of its own.
void Track(int fd)
{
    SocketState state;
    state.serial = State().nextSerial++;
    State().sockets[fd] = state;
}

void NoDelay(int fd)
{
    // Messages are small and go out as they are made; waiting to fill a
    // segment would only delay the game.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Milliseconds of real time, for waits inside one call (the platform clock
// may be virtual and stand still while we wait).
uint64_t RealMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Waits for the events on one socket; >0 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, uint32_t timeoutMs)
{
    const uint64_t end = RealMs() + timeoutMs;
    for (;;) {
        pollfd p{fd, events, 0};
        const uint64_t now = RealMs();
        // Worked out anew each round, so an interrupting signal does not stretch the wait: with
        // 1000 ms asked for and a signal after 300, the next poll gets 700. Once the time is up it
        // is 0, and poll still looks once.
        const int wait = now >= end ? 0 : static_cast<int>(end - now);
        const int r = ::poll(&p, 1, wait);
        if (r >= 0)
            return r;
        if (errno != EINTR)
            return -1;
    }
}

// A notice collected in one pass of Pump but not yet delivered. The serial and target are those
// seen when it was collected, for StillWanted to compare with the state at delivery.
struct Pending {
    int socket;
    uint64_t serial;
    int target;
    Notice notice;
};

// One step of an orderly close; true when the socket is finished with.
bool AdvanceClosing(int fd, Closing& c, short revents)
{
    // Called with POLLOUT by CloseAfterSending and with the polled events by Pump. With revents of
    // 0 nothing happens, and only the deadline can end the wait.
    if (!c.finSent && (revents & (POLLOUT | POLLERR | POLLHUP))) {
        while (c.sent < c.rest.size()) {
            const ssize_t n = ::send(fd, c.rest.data() + c.sent, c.rest.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The send buffer is full. The index in sent keeps the place, and the next writable
            // pass goes on from there.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return true;  // the peer is gone; nothing more will arrive there
        }
        // Also true at once when there was nothing left to send. Once finSent is set Pump asks for
        // POLLIN only; a socket that stays writable would otherwise end every poll immediately.
        if (c.sent >= c.rest.size()) {
            ::shutdown(fd, SHUT_WR);
            c.finSent = true;
            c.rest.clear();
            c.rest.shrink_to_fit();
        }
    }
    if (revents & (POLLIN | POLLERR | POLLHUP)) {
        // Whatever the peer still says is read and dropped, until its close.
        uint8_t sink[4096];
        // Closing a socket with unread data can make TCP send a reset, which may cost the peer the
        // last bytes we sent. Hence the reading until nothing is left.
        for (;;) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0)
                continue;
            // A peer may end its own stream and still read ours, so its close finishes the job
            // only after our data and end of stream went out, or when the connection is down both
            // ways.
            if (n == 0)
                return c.finSent || (revents & POLLHUP);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return true;
        }
    }
    return false;
}

// Handlers that ran earlier in the same pass may have changed anything. Say one closes socket 9
// with serial 12 and opens another that gets number 9 again with serial 15: the notice queued for
// serial 12 is dropped here. The same goes for a changed target or an event no longer selected.
bool StillWanted(const Pending& p)
{
    Reactor& r = State();
    auto s = r.sockets.find(p.socket);
    if (s == r.sockets.end() || s->second.serial != p.serial || s->second.target != p.target)
        return false;
    if (!(s->second.events & p.notice.event))
        return false;
    return r.targets.count(p.target) != 0;
}

}  // namespace

// ---------------------------------------------------------------- targets and timers

int OpenTarget(INoticeTarget* sink)
{
    if (!sink)
        return 0;
    Reactor& r = State();
    const int id = r.nextTarget++;
    r.targets[id].sink = sink;
    return id;
}

void CloseTarget(int target)
{
    Reactor& r = State();
    auto it = r.targets.find(target);
    if (it == r.targets.end())
        return;
    // The Destroy notice goes out while the target is still in the table, so the handler can still
    // use its id, for instance to stop timers.
    INoticeTarget* sink = it->second.sink;
    Notice notice;
    notice.kind = Notice::Destroy;
    sink->OnNotice(target, notice);
    r.targets.erase(target);
    // The sockets stay open and tracked; they only lose their receiver. Closing them, or giving
    // them to another target with Select, is left to their owner.
    for (auto& [fd, state] : r.sockets) {
        if (state.target == target) {
            state.target = 0;
            state.events = 0;
        }
    }
}

bool TargetExists(int target)
{
    return State().targets.count(target) != 0;
}

// Starting an id that already runs replaces its interval and counts from now, so the first tick
// comes a full interval later. An interval of 0 is refused, as it would be due on every pass.
bool StartTimer(int target, int id, uint32_t intervalMs)
{
    auto it = State().targets.find(target);
    if (it == State().targets.end() || intervalMs == 0)
        return false;
    Timer& timer = it->second.timers[id];
    timer.interval = intervalMs;
    // Timers follow the platform clock, so under a virtual clock they advance with it and not with
    // real time.
    timer.last = Clock().Ticks();
    return true;
}

void StopTimer(int target, int id)
{
    auto it = State().targets.find(target);
    if (it != State().targets.end())
        it->second.timers.erase(id);
}

// Changes the write bit alone and needs an earlier Select with a target. Poll reports a socket
// writable whenever there is room, so leave this on only while data is waiting; otherwise each
// pass brings a notice and Pump hardly waits.
bool WantWrite(int socket, bool on)
{
    Reactor& r = State();
    auto s = r.sockets.find(socket);
    if (s == r.sockets.end() || s->second.target == 0)
        return false;
    if (on)
        s->second.events |= NET_WRITE;
    else
        s->second.events &= ~static_cast<unsigned>(NET_WRITE);
    return true;
}

// Replaces the whole event mask, including a bit set by WantWrite. With events of 0 the socket is
// detached, whatever target is given. It does not reset closeSent, so a socket whose close was
// seen stays quiet.
bool Select(int socket, int target, unsigned events)
{
    Reactor& r = State();
    auto s = r.sockets.find(socket);
    if (s == r.sockets.end())
        return false;
    if (events != 0 && r.targets.count(target) == 0)
        return false;
    s->second.target = events ? target : 0;
    s->second.events = events;
    return true;
}

// One pass: poll, advance the closing sockets, deliver socket notices, then timer ticks. A
// negative timeout counts as 0. With no socket to poll it does not wait at all, so the caller has
// to pace its own loop.
void Pump(int timeoutMs)
{
    Reactor& r = State();
    // A handler that calls Pump gets an immediate return, so notices are never delivered from
    // inside another notice.
    if (r.depth > 0)
        return;
    ++r.depth;

    std::vector<pollfd> fds;
    std::vector<uint64_t> serials;
    for (const auto& [fd, state] : r.sockets) {
        // After its end of stream a socket stays readable for good and would end every poll at
        // once.
        if (state.target == 0 || state.closeSent)
            continue;
        short events = 0;
        if (state.listening ? (state.events & NET_ACCEPT) : (state.events & (NET_READ | NET_CLOSE)))
            events |= POLLIN;
        if (!state.listening && (state.events & NET_WRITE))
            events |= POLLOUT;
        if (!events)
            continue;
        fds.push_back(pollfd{fd, events, 0});
        // Runs parallel to fds: the same index names the same socket in both, up to closingFrom.
        serials.push_back(state.serial);
    }
    // Entries below this index are live sockets, those from it on are closing ones; a single poll
    // covers both.
    const size_t closingFrom = fds.size();
    for (const auto& [fd, c] : r.closing)
        fds.push_back(pollfd{fd, static_cast<short>(c.finSent ? POLLIN : (POLLIN | POLLOUT)), 0});

    if (!fds.empty()) {
        int wait = timeoutMs < 0 ? 0 : timeoutMs;
        if (!r.closing.empty())
            wait = std::min(wait, 50);  // so a closing socket's deadline is seen
        int ready = ::poll(fds.data(), fds.size(), wait);
        // A failed or interrupted poll counts as nothing ready. The revents stay 0, and deadlines
        // and timers are still served.
        if (ready < 0)
            ready = 0;
        const uint64_t now = RealMs();
        // Runs even when nothing is ready, since a deadline can pass without any event. Each
        // socket gets its last step first, then is closed with whatever is still unsent.
        for (size_t i = closingFrom; i < fds.size(); ++i) {
            auto c = r.closing.find(fds[i].fd);
            if (c == r.closing.end())
                continue;
            if (AdvanceClosing(fds[i].fd, c->second, fds[i].revents) || now >= c->second.deadline) {
                ::close(fds[i].fd);
                r.closing.erase(c);
            }
        }
        std::vector<Pending> pending;
        for (size_t i = 0; i < closingFrom && ready > 0; ++i) {
            if (!fds[i].revents)
                continue;
            auto s = r.sockets.find(fds[i].fd);
            if (s == r.sockets.end())
                continue;
            SocketState& state = s->second;
            Pending p{fds[i].fd, serials[i], state.target, Notice{}};
            p.notice.socket = fds[i].fd;
            if (state.listening) {
                p.notice.event = NET_ACCEPT;
                pending.push_back(p);
                continue;
            }
            // Queued ahead of a read or close notice for the same socket.
            if (fds[i].revents & POLLOUT) {
                Pending w = p;
                w.notice.event = NET_WRITE;
                pending.push_back(w);
            }
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            // Poll reports errors and hang-ups unasked, so a socket that only wants to write can
            // get this far.
            if (!(state.events & (NET_READ | NET_CLOSE)))
                continue;
            // A readable socket has data, or the peer's close (end of stream
            // or a reset). Peeking tells them apart without taking anything,
            // so every byte is handed out before the close.
            uint8_t byte = 0;
            const ssize_t n = ::recv(fds[i].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                p.notice.event = NET_READ;
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                p.notice.event = NET_CLOSE;
                // 0 means the peer ended its stream in order; otherwise the error that broke the
                // connection.
                p.notice.error = n == 0 ? 0 : errno;
                state.closeSent = true;
            } else {
                continue;
            }
            pending.push_back(p);
        }
        // Delivery starts only after all sockets were looked at, and each notice is checked right
        // before its turn, because the one before it may have closed sockets or targets.
        for (const Pending& p : pending) {
            if (!StillWanted(p))
                continue;
            // StillWanted has just found this target. Without that check the index operator would
            // insert an empty entry with a null sink.
            r.targets[p.target].sink->OnNotice(p.target, p.notice);
        }
    }

    // Timer ticks, after the socket notices of this pass.
    std::vector<int> targetIds;
    for (const auto& [id, target] : r.targets)
        if (!target.timers.empty())
            targetIds.push_back(id);
    for (int id : targetIds) {
        auto t = r.targets.find(id);
        if (t == r.targets.end())
            continue;
        std::vector<int> timerIds;
        for (const auto& [timerId, timer] : t->second.timers)
            timerIds.push_back(timerId);
        for (int timerId : timerIds) {
            // Looked up again for each timer: the last notice may have closed the target.
            t = r.targets.find(id);
            if (t == r.targets.end())
                break;
            auto timer = t->second.timers.find(timerId);
            if (timer == t->second.timers.end())
                continue;
            const uint32_t now = Clock().Ticks();
            // Unsigned subtraction survives the wrap of the tick counter: with last at 4294967290
            // and now at 10 the difference is 16.
            if (now - timer->second.last < timer->second.interval)
                continue;
            // Missed ticks are not made up. With an interval of 100, last at 1000 and a pass at
            // 1350, one notice goes out and the next is due at 1450. Set before the notice, as the
            // handler may remove the timer.
            timer->second.last = now;
            Notice notice;
            notice.kind = Notice::Timer;
            notice.timer = timerId;
            t->second.sink->OnNotice(id, notice);
        }
    }

    --r.depth;
}

// ---------------------------------------------------------------- sockets

int CreateTcpSocket(int* error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, errno);
        return -1;
    }
    Track(fd);
    SetError(error, 0);
    return fd;
}

bool Resolve(const std::string& host, uint8_t ip[4])
{
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    bool found = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            std::memcpy(&in, a->ai_addr, sizeof in);
            std::memcpy(ip, &in.sin_addr.s_addr, 4);
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return found;
}

// Holds the caller for up to timeoutMs of real time. On failure the socket stays open and tracked,
// so the caller still has to Close it.
bool Connect(int socket, const uint8_t ip[4], int port, uint32_t timeoutMs, int* error)
{
    if (port <= 0 || port > 65535 || State().sockets.count(socket) == 0) {
        SetError(error, EINVAL);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&to.sin_addr.s_addr, ip, 4);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // An interrupted connect carries on in the background just like one in progress, so both
        // are waited for instead of started again.
        if (errno != EINPROGRESS && errno != EINTR) {
            SetError(error, errno);
            return false;
        }
        const int r = WaitFor(socket, POLLOUT, timeoutMs);
        if (r <= 0) {
            SetError(error, r == 0 ? ETIMEDOUT : errno);
            return false;
        }
        // Becoming writable only says that the attempt is over; SO_ERROR says whether it worked.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            SetError(error, soError ? soError : errno);
            return false;
        }
    }
    NoDelay(socket);
    SetError(error, 0);
    return true;
}

// Port 0 is accepted: the system then picks a free port, which LocalPort reports.
bool Listen(int socket, int port, int backlog, int* error)
{
    auto s = State().sockets.find(socket);
    if (port < 0 || port > 65535 || s == State().sockets.end()) {
        SetError(error, EINVAL);
        return false;
    }
    // A server stopped and started again must get its port back at once.
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(socket, backlog) != 0) {
        SetError(error, errno);
        return false;
    }
    // Set only once listen has worked. From then on Pump reports whatever happens on this socket
    // as NET_ACCEPT.
    s->second.listening = true;
    SetError(error, 0);
    return true;
}

int LocalPort(int socket)
{
    sockaddr_in at{};
    socklen_t len = sizeof at;
    if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&at), &len) != 0)
        return 0;
    return ntohs(at.sin_port);
}

// Takes one waiting connection; with none waiting it returns -1 and WouldBlockError. The new
// socket brings no notices until it is given to Select.
int Accept(int listener, PeerAddress* peer, int* error)
{
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        SetError(error, errno);
        return -1;
    }
    Track(fd);
    NoDelay(fd);
    if (peer) {
        std::memcpy(peer->ip, &from.sin_addr.s_addr, 4);
        peer->port = ntohs(from.sin_port);
    }
    SetError(error, 0);
    return fd;
}

int Receive(int socket, void* buffer, int capacity, int* error)
{
    // A result of 0 means the peer's end of stream, so an empty buffer, which would also yield 0,
    // is refused.
    if (capacity <= 0) {
        SetError(error, EINVAL);
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
        if (n >= 0) {
            SetError(error, 0);
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            SetError(error, errno);
            return -1;
        }
    }
}

// Returns after the first successful write, which may take less than count; the caller keeps the
// rest. With a timeout of 0 a full buffer gives 0 and no error, the cue to turn on WantWrite and
// try later.
int Send(int socket, const void* data, int count, uint32_t timeoutMs, int* error)
{
    if (count <= 0) {
        SetError(error, 0);
        return 0;
    }
    const uint64_t end = RealMs() + timeoutMs;
    for (;;) {
        const ssize_t n = ::send(socket, data, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            SetError(error, 0);
            return static_cast<int>(n);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(error, errno);
            return -1;
        }
        if (timeoutMs == 0) {
            SetError(error, 0);
            return 0;
        }
        // The peer is not reading: wait for room, but not for ever.
        const uint64_t now = RealMs();
        if (now >= end || WaitFor(socket, POLLOUT, static_cast<uint32_t>(end - now)) <= 0) {
            SetError(error, ETIMEDOUT);
            return -1;
        }
    }
}

// Ends both directions but keeps the descriptor and its entry, so the number stays taken until
// Close.
void Shutdown(int socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

int Close(int socket, bool abortive)
{
    if (socket < 0)
        return -1;
    // Lingering for zero seconds makes close throw away unsent data and reset the connection.
    if (abortive) {
        linger l{};
        l.l_onoff = 1;
        l.l_linger = 0;
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    State().sockets.erase(socket);
    return ::close(socket);
}

// Takes the socket over: it leaves the table, brings no more notices, and the caller must not use
// or close it again. The bytes are copied, so the buffer may go once this returns.
void CloseAfterSending(int socket, const void* rest, size_t count, uint32_t deadlineMs)
{
    if (socket < 0)
        return;
    Reactor& r = State();
    r.sockets.erase(socket);
    Closing& c = r.closing[socket];
    if (count > 0) {
        const auto* bytes = static_cast<const uint8_t*>(rest);
        c.rest.assign(bytes, bytes + count);
    }
    c.deadline = RealMs() + deadlineMs;
    // Most of the time everything fits at once and only the wait for the
    // peer's close is left.
    AdvanceClosing(socket, c, POLLOUT);
}

// Falls only through Pump, the one place that removes closing sockets, so waiting for 0 means
// pumping.
size_t ClosingCount()
{
    return State().closing.size();
}

uint64_t MonotonicMs()
{
    return RealMs();
}

// Lets callers recognise "nothing there yet" from Receive and Accept without the system's error
// header.
int WouldBlockError()
{
    return EWOULDBLOCK;
}

int TimedOutError()
{
    return ETIMEDOUT;
}

}  // namespace platform::net
