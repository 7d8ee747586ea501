#include "scored/ReplayCheck.h"

#include "protocol/ScoreWire.h"
#include "replay/Replay.h"
#include "util/Stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

extern char** environ;

// The sanitizers reserve terabytes of address space for their shadow
// memory; an address-space limit would stop them before the replay is read.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCORED_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SCORED_SANITIZED 1
#endif
#endif

namespace scored {

namespace {

// What the checking process prints is a few lines; more is nonsense.
constexpr size_t kMaxFactsBytes = 16384;

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

SReplayFacts Failed(const std::string& why)
{
    SReplayFacts facts;
    facts.error = why;
    return facts;
}

bool ToInt(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno)
        return false;
    value = parsed;
    return value >= low && value <= high;
}

// Set before the re-play; what the new-handler reports when memory runs out.
int64_t g_megabytes = 0;

[[noreturn]] void OutOfMemory()
{
    // Whatever the allocator has left is not to be relied on: one short
    // write and out.
    char text[96];
    const int length = std::snprintf(text, sizeof text, "error the re-play needed more than %lld MB of memory\n",
                                     static_cast<long long>(g_megabytes));
    [[maybe_unused]] const ssize_t put = ::write(1, text, static_cast<size_t>(length));
    _exit(0);
}

void Limit(int resource, rlim_t value, rlim_t hard)
{
    const rlimit limit{value, hard};
    setrlimit(resource, &limit);
}

void Limit(int resource, rlim_t value) { Limit(resource, value, value); }

}  // namespace

std::string FactsText(const SReplayFacts& facts)
{
    if (!facts.played)
        return "error " + OneLine(facts.error.empty() ? "the replay was not played" : facts.error) + "\n";
    std::string text = "played\n";
    text += facts.singlePlayer ? "single\n" : "several\n";
    for (const SCheckedPlayer& player : facts.players)
        text += "player " + std::to_string(player.score) + " " + std::to_string(player.level) + " " +
                std::to_string(player.lives) + " " + online::EncodeScoreName(player.name) + "\n";
    return text + "end\n";
}

SReplayFacts ReadFacts(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line))
        return Failed("the check said nothing");
    if (line.rfind("error ", 0) == 0)
        return Failed(line.substr(6));
    if (line != "played")
        return Failed("the check said \"" + OneLine(line.substr(0, 80)) + "\"");
    SReplayFacts facts;
    bool ended = false;
    bool kind = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        if (line == "single" || line == "several") {
            facts.singlePlayer = line == "single";
            kind = true;
            continue;
        }
        std::istringstream fields(line);
        std::string word, score, level, lives, name;
        fields >> word >> score >> level >> lives;
        std::getline(fields >> std::ws, name);
        SCheckedPlayer player;
        int64_t value[3];
        if (word != "player" || !ToInt(score, INT32_MIN, INT32_MAX, value[0]) ||
            !ToInt(level, INT32_MIN, INT32_MAX, value[1]) || !ToInt(lives, INT32_MIN, INT32_MAX, value[2]) ||
            !online::DecodeScoreNameStrict(name, player.name))
            return Failed("the check's answer is broken");
        player.score = static_cast<int32_t>(value[0]);
        player.level = static_cast<int32_t>(value[1]);
        player.lives = static_cast<int32_t>(value[2]);
        facts.players.push_back(player);
    }
    if (!ended || !kind || facts.players.empty())
        return Failed("the check ended before its answer was whole");
    facts.played = true;
    return facts;
}

int CheckReplayMain(const std::vector<std::string>& args)
{
    int64_t seconds = 0, megabytes = 0, maxBytes = 0;
    if (args.size() != 4 || !ToInt(args[1], 1, 3600, seconds) || !ToInt(args[2], 1, 65536, megabytes) ||
        !ToInt(args[3], 1, 1 << 30, maxBytes)) {
        std::fputs("usage: brassy-scored --check-replay DATA SECONDS MEGABYTES MAXBYTES < replay\n", stderr);
        return 2;
    }
    // Limits first, before a byte of the replay is looked at. The CPU limit
    // is a second guard beside the server's wall-clock deadline; writing
    // files and starting processes is nothing a re-play does. The hard CPU
    // limit lies a second beyond the soft one: with both equal the kernel
    // kills outright, and the server could not tell a re-play that ran out
    // of time from one that crashed.
    Limit(RLIMIT_CPU, static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_NPROC, 0);
#ifndef SCORED_SANITIZED
    Limit(RLIMIT_AS, static_cast<rlim_t>(megabytes) << 20);
#endif
    g_megabytes = megabytes;
    std::set_new_handler(OutOfMemory);
    std::string replay;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        replay.append(buffer, static_cast<size_t>(got));
        if (replay.size() > static_cast<size_t>(maxBytes)) {
            std::fputs(FactsText(Failed("the replay is longer than " + std::to_string(maxBytes) + " bytes")).c_str(),
                       stdout);
            return 0;
        }
    }
    const std::string text = FactsText(PlayReplay(replay, args[0]));
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

SReplayFacts RunReplayCheck(const std::string& program, const SCheckLimits& limits, const std::string& replay)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    // The replay waits in memory for the process to read, so a slow reader
    // never blocks the server's writing.
    const int input = memfd_create("replay", MFD_CLOEXEC);
    if (input < 0)
        return Failed("cannot hold the replay for the check");
    size_t written = 0;
    while (written < replay.size()) {
        const ssize_t put = ::write(input, replay.data() + written, replay.size() - written);
        if (put <= 0) {
            close(input);
            return Failed("cannot hold the replay for the check");
        }
        written += static_cast<size_t>(put);
    }
    lseek(input, 0, SEEK_SET);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input);
        return Failed("cannot start the check");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The server's sockets stay with the server: a client's connection must
    // not live on in a check that is still running.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The server blocks its stop signals for its own thread to take; the
    // check starts with none blocked, so that a stop reaches it too.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const std::string seconds = std::to_string(limits.seconds);
    const std::string megabytes = std::to_string(limits.memoryMegabytes);
    const std::string maxBytes = std::to_string(limits.maxBytes);
    std::vector<std::string> words = {program, "--check-replay", limits.data, seconds, megabytes, maxBytes};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return Failed("cannot start the check");
    }

    std::string text;
    bool late = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd wait{output[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (text.size() < kMaxFactsBytes)
            text.append(buffer, static_cast<size_t>(got));
    }
    close(output[0]);
    // Its output has ended; the process ends with it, unless it closed its
    // output and went on, which the deadline also covers.
    int status = 0;
    pid_t ended = 0;
    while (!late && (ended = waitpid(pid, &status, WNOHANG)) == 0) {
        if (Clock::now() >= deadline)
            late = true;
        else
            usleep(2000);
    }
    if (late) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return Failed("the re-play took longer than " + std::to_string(limits.seconds) + " s");
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return Failed(signal == SIGXCPU ? "the re-play took more than " + std::to_string(limits.seconds) + " s of CPU time"
                                        : "the re-play ended with signal " + std::to_string(signal));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        SReplayFacts facts = ReadFacts(text);
        return Failed("the re-play failed (exit " + std::to_string(WEXITSTATUS(status)) + ")" +
                      (facts.played ? std::string() : ": " + facts.error));
    }
    return ReadFacts(text);
}

std::string ReplayDataPath(const std::string& data, const std::string& name)
{
    // The game names its files in its own syntax ("data\\level3.dat"); a
    // name that would climb out of the data folder or start at the root
    // reads nothing.
    const std::string relative = SlashPath(name);
    if (relative.empty() || relative[0] == '/' || ("/" + relative + "/").find("/../") != std::string::npos)
        return std::string();
    return data + (data.empty() || data.back() == '/' ? "" : "/") + relative;
}

SReplayFacts PlayReplay(const std::string& bytes, const std::string& data)
{
    SReplay replay;
    std::string error;
    if (!DecodeReplay(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), replay, error))
        return Failed(error);
    // A game of the table is one the title starts: one player, from no
    // points and three lives, on the shipped single-player levels (not a
    // pack of the player's own), with monsters. Anything else could start
    // where the score it claims already stands.
    const SGameSettings& settings = replay.settings;
    const bool fresh = settings.gameMode == MODE_SINGLE && settings.players == 1 && replay.players.size() == 1 &&
                       replay.levelFolder.empty() &&
                       replay.players[0].score == 0 && replay.players[0].lives == kSinglePlayerLives &&
                       settings.monsters && !settings.multiPlayerFiles && settings.fragLimit == 0 &&
                       settings.timeLimit == 0;
    ::SReplayLimits limits;
    limits.maxTicks = kMaxReplayTicks;
    limits.maxFrames = kMaxReplayTicks;
    SReplayResult outcome;
    const auto resolve = [&data](const std::string& name) { return ReplayDataPath(data, name); };
    if (!RunReplay(replay, resolve, limits, outcome, error))
        return Failed(error);
    SReplayFacts facts;
    facts.played = true;
    facts.singlePlayer = fresh;
    for (size_t i = 0; i < outcome.players.size() && i < replay.players.size(); ++i) {
        SCheckedPlayer player;
        player.name = replay.players[i].name;
        player.score = outcome.players[i].score;
        player.level = outcome.level;
        player.lives = outcome.players[i].lives;
        facts.players.push_back(player);
    }
    return facts;
}

}  // namespace scored
