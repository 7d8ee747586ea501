// The machine's real clock, stop signals and typed lines on standard input:
// what a program without a window needs to run as a service.

#include "platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

class RealClock : public IClock {
public:
    uint32_t Ticks() override
    {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Since()).count());
    }
    double Seconds() override { return std::chrono::duration<double>(Since()).count(); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::chrono::steady_clock::duration Since() const { return std::chrono::steady_clock::now() - start_; }
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) { g_stop = 1; }

std::string& StdinPending()
{
    static std::string pending;
    return pending;
}

}  // namespace

std::unique_ptr<IClock> CreateRealClock() { return std::make_unique<RealClock>(); }

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A player's closed connection must never end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop != 0; }

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool ReadStdinLine(std::string& line, bool& ended)
{
    std::string& pending = StdinPending();
    for (;;) {
        if (const auto newline = pending.find('\n'); newline != std::string::npos) {
            line = pending.substr(0, newline);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending.erase(0, newline + 1);
            return true;
        }
        if (ended)
            return false;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0 || !(in.revents & (POLLIN | POLLHUP)))
            return false;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return false;
        if (n <= 0) {
            ended = true;
            return false;
        }
        // A line longer than anybody types is cut, not kept growing.
        if (pending.size() < 4096)
            pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace platform
