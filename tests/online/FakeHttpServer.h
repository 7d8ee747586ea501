#pragma once
// A stand-in score server for the tests: listens on 127.0.0.1 at a port the
// system picks and serves one scripted reply per connection, in order. Each
// request head it reads is kept for the checks. "{self}" in a reply stands
// for the server's own address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeHttpServer {
public:
    struct Reply {
        std::string bytes;
        // Keep the connection open after the reply until the server stops
        // (the client must then finish on its own).
        bool holdOpen = false;
    };

    static Reply Ok(const std::string& body)
    {
        return {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body, false};
    }
    static Reply Redirect(const std::string& location)
    {
        return {"HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n", false};
    }
    // Reads the request and never answers.
    static Reply Silent() { return {"", true}; }

    explicit FakeHttpServer(std::vector<Reply> replies) : replies_(std::move(replies))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~FakeHttpServer() { Stop(); }

    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }

    // The request heads read so far (up to the empty line).
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Waits for the descriptor in short slices so that Stop is seen soon.
    bool WaitReadable(int fd)
    {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void Serve()
    {
        for (const Reply& reply : replies_) {
            if (!WaitReadable(listener_))
                return;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && WaitReadable(fd)) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(head);
            }
            std::string bytes = reply.bytes;
            for (size_t at; (at = bytes.find("{self}")) != std::string::npos;)
                bytes.replace(at, 6, Address());
            size_t sent = 0;
            while (sent < bytes.size()) {
                ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            if (reply.holdOpen)
                while (WaitReadable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
            ::close(fd);
        }
    }

    std::vector<Reply> replies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A port on 127.0.0.1 where nobody listens: bound by the system, then given up.
inline uint16_t UnusedLocalPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
