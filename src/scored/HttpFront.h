#pragma once
// brassy-scored's HTTP side: the library's server with a guard in front of
// every connection. The guard counts the connections of each address and
// waits for the whole request head, within a size and a time, before the
// library reads a byte of it; so a client that sends endless header lines or
// never finishes its request holds one thread for a bounded time and no
// memory, and the others are served meanwhile.

#include "scored/ScoreService.h"

#include <httplib.h>

#include <atomic>
#include <string>

namespace scored {

class CHttpFront : public httplib::Server {
public:
    explicit CHttpFront(CScoreService& service);

    // Binds the listening socket; port 0 takes a free one. Returns the port,
    // or -1.
    int Bind(const std::string& address, int port);
    // Serves until Stop.
    bool Serve();
    // Ends Serve from another thread, whenever it comes: the library's own
    // stop does nothing before its loop has started, so a stop that came
    // right after start-up (a SIGTERM as soon as the port was announced)
    // used to be lost and the server ran on.
    void Stop();

private:
    bool process_and_close_socket(socket_t sock) override;

    CScoreService& service_;
    socket_t listener_ = INVALID_SOCKET;
    std::atomic<bool> served_{false};
};

// Waits for the end of a request head in what the socket holds, without
// taking it off the socket. Empty when the head is whole; otherwise the status
// and reason to refuse with (status 0: the client went away).
struct SHeadCheck {
    int status = 0;
    std::string reason;
    bool Whole() const { return status == 200; }
};
SHeadCheck WaitForHead(int sock, size_t maxLine, size_t maxHead, int timeoutSeconds);

}  // namespace scored
