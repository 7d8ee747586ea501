#pragma once
// One outgoing TCP connection with blocking calls that never wait longer than
// the caller allows: the HTTP client connects, sends its request and reads the
// answer on a worker thread through it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class TcpStream {
public:
    enum class ConnectResult {
        Connected,
        NotFound,  // the name did not resolve
        Failed,    // resolved, but no address took the connection in time
    };

    // Receive results below 1.
    static constexpr int kClosed = 0;    // the peer ended the connection
    static constexpr int kError = -1;
    static constexpr int kTimedOut = -2; // nothing arrived in time

    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Resolves the name and connects to its addresses in turn, each within
    // timeoutMs. A stream that is still open is closed first.
    ConnectResult Connect(const std::string& host, uint16_t port, int timeoutMs);
    // Writes the bytes; returns how many went out (fewer on an error).
    size_t Send(const void* data, size_t size);
    // Waits up to timeoutMs for data, then reads at most size bytes:
    // the count, kClosed, kError or kTimedOut.
    int Receive(void* buffer, size_t size, int timeoutMs);
    // Ends both directions but keeps the handle: a Receive waiting on another
    // thread returns at once. The only call that may come from another thread.
    void Shutdown();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The system's error number of the last failure.
    int LastError() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace platform
