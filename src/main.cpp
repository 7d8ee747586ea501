// brassy [--headless] [--home DIR] [--seed N] [--script FILE] [--log FILE] [-w|-f]
// brassy --server [--config FILE] [--port N] [--name TEXT] ... [--home DIR] [--log FILE]
// brassy --replay FILE [--headless --verify] [--home DIR] [--log FILE]
//
//   --headless     no window and no audio device; a virtual clock, so the same
//                  seed and script always give the same run
//   --home DIR     the program directory the data files are found in
//   --seed N       seeds the random generator instead of the tick count
//   --script FILE  scripted input (see platform/Script.h)
//   --log FILE     the debug log, one line per message
//   -w, -f         window or full screen (any other argument is passed to the
//                  game's command line as well)
//   --server       the dedicated game server instead of the game: no window,
//                  no sound, the real clock; its settings follow (see
//                  app/DedicatedServer.h and docs/server.conf)
//   --replay FILE  plays a recorded game in the window (Space or P pauses, 1,
//                  2 and 4 set the speed, Escape leaves); the exit code is 0
//                  when it ends as recorded, 1 when not, 3 when the file is
//                  refused (another version, a changed level file)
//   --verify       with --headless and --replay: re-plays the game as fast as
//                  it goes, prints each player's final score, level and lives
//                  and exits as above

#include "app/DedicatedServer.h"
#include "app/GameApp.h"
#include "frame/AppPath.h"
#include "frame/CommandLine.h"
#include "frame/UserFolders.h"
#include "platform/Platform.h"
#include "platform/Script.h"
#include "platform/sdl2/SdlBackend.h"
#include "replay/Replay.h"
#include "screens/ReplayScreen.h"
#include "util/DebugLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: brassy [--headless] [--home DIR] [--seed N] [--script FILE] [--log FILE] [-w|-f]\n"
                 "       brassy --server [--config FILE] [--port N] [--name TEXT] [--mode cooperative|deathmatch|last-horn]\n"
                 "              [--levels single|multi] [--players N] [--frag-limit N] [--time-limit MINUTES|SECONDSs]\n"
                 "              [--friendly-fire yes|no] [--monsters yes|no] [--min-players N] [--countdown S]\n"
                 "              [--seat-time S] [--results-time S] [--home DIR] [--log FILE]\n"
                 "       brassy --replay FILE [--headless --verify] [--home DIR] [--log FILE]\n");
}

// Exit codes of a replay: it ended as recorded, it did not, it was refused.
constexpr int kReplayMatched = 0;
constexpr int kReplayDiffers = 1;
constexpr int kReplayRefused = 3;

// The level files a replay names, found as the game finds them: the player's
// own copy first.
std::string ResolveReplayLevel(const std::string& name) { return FindUserOrAppPath(name); }

// --replay --headless --verify: the rules alone, as fast as they go.
int VerifyReplay(const SReplay& replay)
{
    SReplayResult outcome;
    std::string error;
    if (!RunReplay(replay, ResolveReplayLevel, {}, outcome, error)) {
        std::fprintf(stderr, "brassy: %s\n", error.c_str());
        DebugLog("%s", error.c_str());
        return kReplayRefused;
    }
    std::fputs(DescribeResult(outcome).c_str(), stdout);
    if (SameResult(outcome, replay.result)) {
        std::puts("The replay ended as recorded.");
        return kReplayMatched;
    }
    std::printf("The replay did not end as recorded. The file says:\n%s", DescribeResult(replay.result).c_str());
    return kReplayDiffers;
}

bool ParseSeed(const char* text, uint32_t& seed)
{
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || !end || *end != '\0' || end == text || text[0] == '-' || value > 0xFFFFFFFFull)
        return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    bool server = false;
    std::vector<std::string> serverArgs;
    bool haveSeed = false;
    uint32_t seed = 0;
    bool verify = false;
    std::string home, script, log, replayPath;
    std::vector<std::string> gameArgs;
    if (argc > 0)
        gameArgs.push_back(argv[0]);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "brassy: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--server") {
            server = true;
        } else if (server && arg != "--home" && arg != "--log" && arg != "--help" && arg != "-h") {
            // Everything after --server is the server's, in pairs.
            serverArgs.push_back(arg);
            if (i + 1 < argc)
                serverArgs.push_back(argv[++i]);
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--home") {
            if (!value(home))
                return 2;
        } else if (arg == "--script") {
            if (!value(script))
                return 2;
        } else if (arg == "--log") {
            if (!value(log))
                return 2;
        } else if (arg == "--seed") {
            std::string text;
            if (!value(text))
                return 2;
            if (!ParseSeed(text.c_str(), seed)) {
                std::fprintf(stderr, "brassy: --seed needs a number from 0 to 4294967295\n");
                return 2;
            }
            haveSeed = true;
        } else if (arg == "--replay") {
            if (!value(replayPath))
                return 2;
        } else if (arg == "--verify") {
            verify = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            gameArgs.push_back(arg);
        }
    }

    if (!log.empty() && !debuglog::SetFile(log)) {
        std::fprintf(stderr, "brassy: cannot write the log %s\n", log.c_str());
        return 2;
    }
    if (!home.empty())
        SetHomeFolder(home);
    if (verify && replayPath.empty()) {
        std::fprintf(stderr, "brassy: --verify needs --replay FILE\n");
        return 2;
    }

    SReplay replay;
    if (!replayPath.empty()) {
        std::string error;
        if (!LoadReplay(replayPath, replay, error) || !CheckReplayLevels(replay, ResolveReplayLevel, error)) {
            std::fprintf(stderr, "brassy: %s\n", error.c_str());
            DebugLog("%s", error.c_str());
            return kReplayRefused;
        }
        if (headless && verify)
            return VerifyReplay(replay);
    }

    if (server) {
        SServerOptions options = DefaultServerOptions();
        std::string error;
        if (!ParseServerCommandLine(serverArgs, options, error)) {
            std::fprintf(stderr, "brassy --server: %s\n", error.c_str());
            return 2;
        }
        return RunDedicatedServer(options);
    }

    if (headless) {
        platform::UseHeadless();
    } else if (!platform::UseSdl2()) {
        std::fprintf(stderr, "brassy: no display available (try --headless)\n");
        return 1;
    }

    CGameApp app;
    app.SetCommandLine(JoinCommandLine(gameArgs));
    if (haveSeed)
        app.SetRandomSeed(seed);
    if (!replayPath.empty())
        app.SetFirstScreen([&replay] { return std::make_unique<CReplayScreen>(std::move(replay), "Replay"); });
    if (script.empty() && !headless)
        platform::KeepPresentedPages(false);
    if (!script.empty()) {
        auto player = std::make_unique<platform::ScriptPlayer>();
        if (!player->Load(script)) {
            std::fprintf(stderr, "brassy: cannot use the script %s\n", script.c_str());
            return 2;
        }
        app.SetScript(std::move(player));
    }
    const int code = app.Run();
    return code != 0 ? code : app.ResultCode();
}
