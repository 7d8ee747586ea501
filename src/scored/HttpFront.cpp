#include "scored/HttpFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace scored {

namespace {

// The library listens with a backlog of 5; fifty clients at once would see
// their connections dropped and retried a second later.
constexpr int kBacklog = 512;

// A short answer written straight to the socket, for refusals made before
// the library has the request.
void SendStatus(int sock, int status, const char* text)
{
    const std::string body = std::string("Error: ") + text + "<BR>";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + text +
                               "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent = send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Address(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage where{};
    socklen_t size = sizeof where;
    ip.clear();
    port = 0;
    if ((peer ? getpeername : getsockname)(sock, reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = "";
    if (where.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&where);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (where.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&where);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// The connection as the library reads and writes it: every wait bounded,
// and never more bytes read than a head and a body may hold, whatever the
// peer sends.
class CBoundedStream : public httplib::Stream {
public:
    // Every read and write waits at most timeoutSeconds, and all reading is
    // over by the same time from now: a body that trickles in a byte at a
    // time does not hold the thread for longer.
    CBoundedStream(int sock, size_t budget, int timeoutSeconds)
        : sock_(sock), budget_(budget), timeoutMs_(timeoutSeconds * 1000),
          readDeadline_(std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds))
    {
    }
    bool is_readable() const override { return Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline_ -
                                                                               std::chrono::steady_clock::now())
                              .count();
        if (budget_ == 0 || left <= 0 || !Wait(POLLIN, static_cast<int>(std::min<int64_t>(left, timeoutMs_))))
            return -1;
        const ssize_t got = recv(sock_, ptr, std::min(size, budget_), 0);
        if (got > 0)
            budget_ -= static_cast<size_t>(got);
        return got;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    bool Wait(short events) const { return Wait(events, timeoutMs_); }
    bool Wait(short events, int timeoutMs) const
    {
        pollfd wait{sock_, events, 0};
        return poll(&wait, 1, timeoutMs) > 0 && (wait.revents & (events | POLLHUP));
    }
    int sock_;
    size_t budget_;
    int timeoutMs_;
    std::chrono::steady_clock::time_point readDeadline_;
};

// What the guard needs of a request whose head waits whole on the socket:
// whether it is the replay upload, whose body may be as long as a replay
// (every other request keeps the small body cap), and the length its body
// announces (-1: none).
struct SHeadFacts {
    bool replay = false;
    int64_t contentLength = -1;
};

SHeadFacts PeekHead(int sock, size_t maxHead)
{
    SHeadFacts facts;
    std::string head(maxHead + 1, '\0');
    const ssize_t got = recv(sock, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0)
        return facts;
    head.resize(static_cast<size_t>(got));
    head = head.substr(0, head.find("\n\r\n") == std::string::npos ? head.find("\n\n") : head.find("\n\r\n"));
    size_t start = 0;
    for (bool first = true; start < head.size(); first = false) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line.rfind("POST ", 0) == 0) {
                std::string path, query;
                SplitTarget(line.substr(5, line.find(' ', 5) - 5), path, query);
                facts.replay = path == CScoreService::kReplayPath;
            }
            continue;
        }
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (colon == std::string::npos || name != "content-length")
            continue;
        const std::string value = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos
                                                  ? line.size()
                                                  : line.find_first_not_of(" \t", colon + 1));
        // Anything but a plain number is the library's to refuse.
        const size_t digits = value.find_first_not_of("0123456789");
        const std::string number = value.substr(0, digits);
        if (!number.empty() && number.size() <= 15)
            facts.contentLength = std::max(facts.contentLength, static_cast<int64_t>(std::stoll(number)));
    }
    return facts;
}

// Closing a socket that still holds unread bytes resets the connection, and
// the peer may lose the refusal it was sent. So the sending side is shut
// first and what is still arriving is read away, for a short bounded while.
void CloseAfterRefusal(int sock)
{
    constexpr int kLingerMs = 1000;
    constexpr size_t kLingerBytes = 256 * 1024;
    shutdown(sock, SHUT_WR);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    char scratch[4096];
    size_t drained = 0;
    while (drained < kLingerBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd wait{sock, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t got = recv(sock, scratch, sizeof scratch, 0);
        if (got <= 0)
            break;
        drained += static_cast<size_t>(got);
    }
    close(sock);
}

// Set by the service's handler, read by the logger that runs after it on
// the same thread: what the service answered it has logged already.
thread_local bool t_answeredByService = false;

}  // namespace

SHeadCheck WaitForHead(int sock, size_t maxLine, size_t maxHead, int timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string seen(maxHead + 1, '\0');
    SHeadCheck check;
    for (;;) {
        // Never blocks: the library gives accepted sockets a read timeout of
        // its own, shorter than ours, and an idle client must be waited for
        // here until our deadline, not dropped when a blocking read gives up.
        ssize_t got = recv(sock, seen.data(), seen.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got == 0)
            return check;
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return check;
            got = 0;
        }
        const std::string_view head(seen.data(), static_cast<size_t>(got));
        // Every line of the head so far, the one still arriving included,
        // must stay under the line cap.
        size_t start = 0;
        bool ended = false;
        while (start <= head.size()) {
            const size_t end = head.find('\n', start);
            const size_t length = (end == std::string_view::npos ? head.size() : end) - start;
            if (length > maxLine) {
                check.status = start == 0 ? 414 : 431;
                check.reason = (start == 0 ? "request line" : "a header line") + std::string(" longer than ") +
                               std::to_string(maxLine) + " bytes";
                return check;
            }
            if (end == std::string_view::npos)
                break;
            // An empty line (LF or CR LF) ends the head.
            if (length == 0 || (length == 1 && head[start] == '\r')) {
                if (start > 0) {
                    ended = true;
                    break;
                }
            }
            start = end + 1;
        }
        if (ended) {
            check.status = 200;
            return check;
        }
        if (head.size() > maxHead) {
            check.status = 431;
            check.reason = "request head longer than " + std::to_string(maxHead) + " bytes";
            return check;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            check.status = 408;
            check.reason = "request not complete after " + std::to_string(timeoutSeconds) + " s";
            return check;
        }
        // Wake only when more than what is already there has arrived.
        const int more = static_cast<int>(got) + 1;
        setsockopt(sock, SOL_SOCKET, SO_RCVLOWAT, &more, sizeof more);
        pollfd wait{sock, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        const int one = 1;
        setsockopt(sock, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
        if (ready < 0 && errno != EINTR)
            return check;
        if (wait.revents & (POLLERR | POLLNVAL))
            return check;
    }
}

CHttpFront::CHttpFront(CScoreService& service) : service_(service)
{
    const SSettings& settings = service.Settings();
    const int threads = settings.threads;
    new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // The connection's own budget holds each request to its cap (see
    // PeekHead); this is only the largest of them.
    set_payload_max_length(static_cast<size_t>(std::max(settings.max_body, settings.max_replay)));
    set_socket_options([this](socket_t sock) {
        const int one = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        listener_ = sock;
    });
    Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const SAnswer answer = service_.Get(request.target, request.remote_addr);
        t_answeredByService = true;
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    });
    Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const SAnswer answer = service_.Post(request.target, request.body, request.remote_addr);
        t_answeredByService = true;
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    });
    // Refusals the library makes itself (a broken request line, a body over
    // the cap, a method nobody serves) are logged like the service's own.
    set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const bool logged = t_answeredByService;
        t_answeredByService = false;
        if (response.status >= 400 && !logged)
            service_.LogRefusal(request.remote_addr.empty() ? "unknown" : request.remote_addr,
                                request.method + " " + request.target,
                                "HTTP " + std::to_string(response.status) + " from the request parser");
    });
}

int CHttpFront::Bind(const std::string& address, int port)
{
    int bound = port;
    if (port == 0)
        bound = bind_to_any_port(address);
    else if (!bind_to_port(address, port))
        bound = -1;
    if (bound > 0 && listener_ != INVALID_SOCKET)
        ::listen(listener_, kBacklog);
    return bound;
}

bool CHttpFront::Serve()
{
    const bool ok = listen_after_bind();
    served_ = true;
    return ok;
}

void CHttpFront::Stop()
{
    while (!served_) {
        stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CHttpFront::process_and_close_socket(socket_t sock)
{
    std::string address;
    int peerPort = 0;
    Address(sock, true, address, peerPort);
    if (address.empty())
        address = "unknown";
    if (!service_.BeginConnection(address)) {
        SendStatus(sock, 503, "Too many connections");
        CloseAfterRefusal(sock);
        return false;
    }
    const SSettings& settings = service_.Settings();
    const SHeadCheck check = WaitForHead(sock, static_cast<size_t>(settings.max_line),
                                         static_cast<size_t>(settings.max_head), settings.head_timeout);
    bool served = false;
    if (check.Whole()) {
        // One request per connection: the guard sees every request before
        // the library does. The game closes after each answer anyway.
        const SHeadFacts head = PeekHead(sock, static_cast<size_t>(settings.max_head));
        const int maxBody = head.replay ? settings.max_replay : settings.max_body;
        if (head.contentLength > maxBody) {
            service_.LogRefusal(address, "request", "a body of " + std::to_string(head.contentLength) +
                                                        " bytes, more than " + std::to_string(maxBody));
            SendStatus(sock, 413, "Payload Too Large");
            CloseAfterRefusal(sock);
            service_.EndConnection(address);
            return false;
        }
        CBoundedStream stream(sock, static_cast<size_t>(settings.max_head + maxBody), settings.head_timeout);
        bool closed = false;
        served = process_request(stream, true, closed, nullptr);
    } else if (check.status != 0) {
        service_.LogRefusal(address, "request", check.reason);
        SendStatus(sock, check.status,
                   check.status == 408   ? "Request Timeout"
                   : check.status == 414 ? "URI Too Long"
                                         : "Request Header Fields Too Large");
        CloseAfterRefusal(sock);
        service_.EndConnection(address);
        return false;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    service_.EndConnection(address);
    return served;
}

}  // namespace scored
