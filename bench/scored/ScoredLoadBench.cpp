// Load on the real score server: 50 clients upload a table of ten entries
// each, over and over, every client from its own address of the loopback
// range (as players would be), each upload a fresh connection as the game
// makes it. Reports uploads per second and the 50th and 99th percentile of
// the time from connect to the whole answer.
//
//   build/bench/scored/scored_load_bench            (SQLite, then PostgreSQL)
//
// The PostgreSQL run starts a throwaway cluster with fsync on (pgcluster.sh)
// and stops it at the end; the rate limits are off, so the database is what
// is measured.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kClients = 50;

struct SServer {
    pid_t pid = -1;
    int port = 0;
};

std::string g_pgState;
std::map<int, SServer> g_servers;

std::string PostgresUrl()
{
    if (g_pgState.empty()) {
        g_pgState = "/tmp/brassy-bench-pg." + std::to_string(getpid());
        const std::string start = std::string("PGCLUSTER_DURABLE=1 ") + BRASSY_PGCLUSTER + " start " + g_pgState;
        if (std::system(start.c_str()) != 0)
            return "";
    }
    std::ifstream in(g_pgState);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("url=", 0) == 0)
            return line.substr(4);
    return "";
}

std::mutex g_startMutex;

// The server for the backend (0 SQLite, 1 PostgreSQL), started on first use
// by whichever client thread comes first.
SServer* Server(int backend)
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    auto found = g_servers.find(backend);
    if (found != g_servers.end())
        return &found->second;
    const std::string database =
        backend == 0 ? "sqlite:/tmp/brassy-bench-" + std::to_string(getpid()) + ".db" : PostgresUrl();
    if (database.empty())
        return nullptr;
    int out[2];
    if (pipe(out) != 0)
        return nullptr;
    SServer server;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(out[1], 1);
        freopen("/dev/null", "w", stderr);
        execl(BRASSY_SCORED_BIN, BRASSY_SCORED_BIN, "--listen", "127.0.0.1", "--port", "0", "--database",
              database.c_str(), "--upload-rate", "0", "--request-rate", "0", "--threads", "64", (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        line += c;
    close(out[0]);
    const size_t at = line.find("127.0.0.1:");
    if (at == std::string::npos)
        return nullptr;
    server.port = std::atoi(line.c_str() + at + 10);
    return &(g_servers[backend] = server);
}

// One upload as the game sends it; true when a whole 200 answer came back.
bool Upload(int port, const std::string& from, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string answer;
    char buffer[4096];
    while (ok) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 30000) <= 0)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    if (fd >= 0)
        close(fd);
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

std::mutex g_mutex;
std::vector<double> g_latencies;
int g_failures = 0;
std::unique_ptr<std::barrier<>> g_done;

void BM_Uploads(benchmark::State& state, int backend)
{
    SServer* server = Server(backend);
    if (!server) {
        state.SkipWithError("the server did not start");
        return;
    }
    if (state.thread_index() == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_latencies.clear();
        g_failures = 0;
        g_done = std::make_unique<std::barrier<>>(state.threads());
    }
    const int client = state.thread_index();
    const std::string from = "127.0.1." + std::to_string(client + 1);
    std::vector<double> mine;
    int failures = 0;
    unsigned seed = static_cast<unsigned>(client * 7919 + 1);
    for (auto _ : state) {
        // Ten names of this client; each upload raises some of their scores,
        // so the tables really change.
        std::string target = "GET http://127.0.0.1:" + std::to_string(server->port) + "/myscore.php?enter&BrassyScores";
        for (int i = 0; i < 10; ++i) {
            seed = seed * 1103515245u + 12345u;
            target += "&Player%20" + std::to_string(client) + "-" + std::to_string(i) + "&" +
                      std::to_string((seed >> 8) % 50000 * 20);
        }
        const std::string request = target + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
        const auto start = std::chrono::steady_clock::now();
        if (!Upload(server->port, from, request))
            ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_latencies.insert(g_latencies.end(), mine.begin(), mine.end());
        g_failures += failures;
    }
    g_done->arrive_and_wait();
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::sort(g_latencies.begin(), g_latencies.end());
        auto percentile = [](double p) {
            return g_latencies.empty() ? 0.0 : g_latencies[static_cast<size_t>(p * (g_latencies.size() - 1))];
        };
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["failed"] = g_failures;
    }
}

BENCHMARK_CAPTURE(BM_Uploads, sqlite, 0)->Threads(kClients)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Uploads, postgresql, 1)
    ->Threads(kClients)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& [backend, server] : g_servers) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    std::remove(("/tmp/brassy-bench-" + std::to_string(getpid()) + ".db").c_str());
    std::remove(("/tmp/brassy-bench-" + std::to_string(getpid()) + ".db-wal").c_str());
    std::remove(("/tmp/brassy-bench-" + std::to_string(getpid()) + ".db-shm").c_str());
    if (!g_pgState.empty()) {
        const std::string stop = std::string(BRASSY_PGCLUSTER) + " stop " + g_pgState;
        [[maybe_unused]] const int ignored = std::system(stop.c_str());
    }
    return 0;
}
