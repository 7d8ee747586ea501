// brassy-scored: the score server the game's online check talks to.

#include "scored/HttpFront.h"
#include "scored/ReplayCheck.h"
#include "scored/ScoreService.h"
#include "scored/ScoreStore.h"
#include "scored/Settings.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

void LogLine(const std::string& line)
{
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The server starts itself again in this form to play a replay.
    if (!args.empty() && args[0] == "--check-replay")
        return scored::CheckReplayMain(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(scored::Usage().c_str(), stdout);
        return 0;
    }
    scored::SSettings settings;
    std::string error;
    if (!scored::ParseCommandLine(args, settings, error)) {
        std::fprintf(stderr, "brassy-scored: %s\n%s", error.c_str(), scored::Usage().c_str());
        return 2;
    }
    std::unique_ptr<scored::CScoreStore> store = scored::MakeScoreStore(settings.database, error);
    if (!store || !store->Open(error)) {
        std::fprintf(stderr, "brassy-scored: %s\n", error.c_str());
        return 1;
    }

    // SIGINT and SIGTERM stop the server from a thread of their own, so that
    // the store is closed in order; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    scored::SCheckLimits limits;
    limits.data = settings.replay_data;
    limits.seconds = settings.replay_seconds;
    limits.memoryMegabytes = settings.replay_memory;
    limits.maxBytes = static_cast<size_t>(settings.max_replay);
    // This very program checks the replays, as a process of its own.
    const std::string self = "/proc/self/exe";
    scored::CScoreService service(settings, *store, LogLine, {}, [limits, self](const std::string& replay) {
        return scored::RunReplayCheck(self, limits, replay);
    });
    scored::CHttpFront front(service);
    const int port = front.Bind(settings.listen, settings.port);
    if (port <= 0) {
        std::fprintf(stderr, "brassy-scored: cannot listen on %s:%d\n", settings.listen.c_str(), settings.port);
        return 1;
    }
    std::thread stopper([&front, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        front.Stop();
    });
    // The first line on standard output says where the server listens; with
    // --port 0 that is the only way to learn the port.
    std::printf("brassy-scored listening on %s:%d, database %s, schema version %d\n", settings.listen.c_str(), port,
                settings.database.c_str(), store->SchemaVersion());
    LogLine(settings.replay_data.empty() ? std::string("replays are not checked (no replay_data)")
                                         : "replays are checked against " + settings.replay_data);
    std::fflush(stdout);
    const bool served = front.Serve();
    LogLine(served ? "stopped" : "the server failed");
    // The stopper waits for a signal; one is sent when serving ended otherwise.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}
