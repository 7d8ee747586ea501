/*
 * Makes a blocking TCP client connection whose waits are bounded by timeouts. Connect looks up the
 * host and tries its addresses in turn, each through a connect that is non-blocking only until it
 * succeeds; Send and Receive then work on the one descriptor kept in fd_, where -1 means not
 * connected. Failures leave a system error number in error_. Connecting again closes the old
 * connection first, and so does destruction.
 */
#include "platform/TcpStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Waits for the descriptor; 1 ready, 0 timed out, -1 error. Interrupted
// waits start over with the full time, which only ever makes them longer.
int WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        if (n >= 0)
            return n > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

// Changes only the non-blocking bit; the other status flags are read first and written back.
bool SetBlocking(int fd, bool blocking)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

// One address: a non-blocking connect bounded by the timeout, then back to
// blocking for the calls that follow. -1 (and error set) on failure.
int ConnectOne(const addrinfo& address, int timeoutMs, int& error)
{
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (!SetBlocking(fd, false)) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        int ready = WaitFor(fd, POLLOUT, timeoutMs);
        if (ready <= 0) {
            error = ready == 0 ? ETIMEDOUT : errno;
            ::close(fd);
            return -1;
        }
        // Writable means the attempt has ended, not that it succeeded; the socket's pending error
        // tells which.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            error = soError ? soError : errno;
            ::close(fd);
            return -1;
        }
    }
    // Send relies on a blocking descriptor: on a non-blocking one a full buffer would fail at once
    // instead of waiting.
    if (!SetBlocking(fd, true)) {
        error = errno;
        ::close(fd);
        return -1;
    }
    // A request is one small write; waiting to fill a segment only delays it.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A peer that stops reading must not hold a send forever.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

}  // namespace

TcpStream::~TcpStream()
{
    Close();
}

// The timeout holds for each address, not for the whole call: three dead addresses at 5000 ms can
// take 15 seconds, and the name lookup comes on top.
TcpStream::ConnectResult TcpStream::Connect(const std::string& host, uint16_t port, int timeoutMs)
{
    Close();
    error_ = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        // Lookup failures have their own codes, which are not errno values; only EAI_SYSTEM points
        // to errno. The others leave 0.
        error_ = rc == EAI_SYSTEM ? errno : 0;
        return ConnectResult::NotFound;
    }
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        int fd = ConnectOne(*a, timeoutMs, error_);
        if (fd >= 0) {
            fd_ = fd;
            error_ = 0;
            return ConnectResult::Connected;
        }
    }
    // Here error_ holds the reason of the last address tried.
    return ConnectResult::Failed;
}

// Keeps writing until all is taken or an error stops it. A result below size means failure, with
// the reason in error_; the bytes counted have already been handed to the system.
size_t TcpStream::Send(const void* data, size_t size)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd_, p + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    return sent;
}

// Waits for data, then returns what one read gives, which may be less than size. For a non-empty
// buffer 0 means the peer closed; silence and failure have their own values.
int TcpStream::Receive(void* buffer, size_t size, int timeoutMs)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return kError;
    }
    int ready = WaitFor(fd_, POLLIN, timeoutMs);
    if (ready < 0) {
        error_ = errno;
        return kError;
    }
    if (ready == 0)
        return kTimedOut;
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR) {
            error_ = errno;
            return kError;
        }
    }
}

// Leaves fd_ open, so its number cannot pass to another descriptor before Close.
void TcpStream::Shutdown()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second Close do nothing, instead of closing a number that may by then belong to
        // something else.
        fd_ = -1;
    }
}

}  // namespace platform
