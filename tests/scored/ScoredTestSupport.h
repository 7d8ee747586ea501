#pragma once
// What the score server's tests share: the two databases (a SQLite file in
// the test's own folder, or a fresh schema in the throwaway PostgreSQL
// cluster that pgcluster.sh started for the run), the real brassy-scored
// program started on a free port of 127.0.0.1, and a raw HTTP exchange.

#include "../e2e/RunBrassy.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace scoredtest {

// The cluster's URL, or "" with the reason it cannot be had.
inline std::string PostgresUrl(std::string& why)
{
    const char* stateFile = std::getenv("BRASSY_PG_STATE");
    if (!stateFile) {
        why = "BRASSY_PG_STATE is not set (run through ctest, which starts the cluster)";
        return "";
    }
    std::ifstream in(stateFile);
    std::string line, url;
    while (std::getline(in, line)) {
        if (line.rfind("url=", 0) == 0)
            url = line.substr(4);
        if (line.rfind("none=", 0) == 0)
            why = line.substr(5);
    }
    if (url.empty() && why.empty())
        why = std::string("no cluster described in ") + stateFile;
    return url;
}

// A schema of its own in the cluster, so that tests running side by side
// never see each other's tables. "" when it cannot be made (why says).
inline std::string FreshPostgresDatabase(std::string& why)
{
    const std::string url = PostgresUrl(why);
    if (url.empty())
        return "";
    static int counter = 0;
    const std::string schema = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, ("CREATE SCHEMA " + schema).c_str());
    const bool ok = PQstatus(conn) == CONNECTION_OK && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        why = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return ok ? url + "?options=-csearch_path%3D" + schema : "";
}

enum class EBackend { Sqlite, Postgres };

inline const char* BackendName(EBackend backend) { return backend == EBackend::Sqlite ? "SQLite" : "PostgreSQL"; }

// A database URL for the backend; "" (and why) when PostgreSQL is missing.
// A cluster that was started but cannot be used is a failure, not a skip.
inline std::string DatabaseFor(EBackend backend, const std::filesystem::path& folder, std::string& why)
{
    if (backend == EBackend::Sqlite)
        return "sqlite:" + (folder / "scores.db").string();
    return FreshPostgresDatabase(why);
}

#define SCORED_DATABASE_OR_SKIP(var, backend, folder)                                     \
    std::string var;                                                                      \
    {                                                                                     \
        std::string why_;                                                                 \
        var = ::scoredtest::DatabaseFor(backend, folder, why_);                           \
        if (var.empty()) {                                                                \
            if (why_.find("not installed") != std::string::npos)                          \
                GTEST_SKIP() << ::scoredtest::BackendName(backend) << ": " << why_;       \
            FAIL() << ::scoredtest::BackendName(backend) << " unavailable: " << why_;     \
        }                                                                                 \
    }

// The real program, on a free port of 127.0.0.1, until Stop or the end.
class CScoredProcess {
public:
    bool Start(const std::filesystem::path& folder, std::vector<std::string> args)
    {
        logPath_ = folder / ("scored" + std::to_string(++runs_) + ".log");
        int out[2];
        if (pipe(out) != 0)
            return false;
        std::vector<std::string> argv = {BRASSY_SCORED_BIN, "--listen", "127.0.0.1", "--port", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = logPath_.string();
        const std::string dir = folder.string();
        pid_ = StartBrassy(argv, [&] {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            [[maybe_unused]] const int changed = chdir(dir.c_str());
        });
        close(out[1]);
        // The first line names the port.
        std::string line;
        char c;
        pollfd wait{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        const size_t colon = line.find("127.0.0.1:");
        if (colon == std::string::npos)
            return false;
        port_ = std::atoi(line.c_str() + colon + 10);
        return port_ > 0;
    }

    // SIGTERM, then the exit code (-1 when it did not exit normally, or
    // had not ended 60 s later and was killed).
    int Stop()
    {
        if (pid_ <= 0)
            return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            usleep(10000);
        if (ended != pid_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            status = -1;
        }
        pid_ = -1;
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~CScoredProcess() { Stop(); }

    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool LogHas(const std::string& part) const
    {
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int runs_ = 0;
    std::filesystem::path logPath_;
};

// A connection to 127.0.0.1:port from the given local address of the
// loopback range (tests tell clients apart by address); -1 on failure.
inline int Connect(int port, const char* from = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes (as far as the peer takes them) and reads until the peer
// closes or the wait runs out.
inline std::string Exchange(int fd, const std::string& bytes, int waitMs = 20000)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

inline std::string Request(int port, const std::string& bytes, const char* from = "127.0.0.1")
{
    const int fd = Connect(port, from);
    if (fd < 0)
        return "";
    std::string answer = Exchange(fd, bytes);
    ::close(fd);
    return answer;
}

// The request line and header the game's client writes for a target.
inline std::string GameRequest(int port, const std::string& pathAndQuery)
{
    return "GET http://127.0.0.1:" + std::to_string(port) + pathAndQuery + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
}

inline int StatusOf(const std::string& answer)
{
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

inline std::string BodyOf(const std::string& answer)
{
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace scoredtest
