#pragma once
// Playing a replay again on the score server. The game's rules run in a
// process of their own (this program started again with --check-replay),
// not on a server thread: the replay comes from anyone, and whatever it
// makes the rules do (run long, take memory, crash) stays inside a process
// the kernel holds to a CPU time and an address-space limit and the server
// kills at its wall-clock deadline. The server only reads a few lines of
// facts back.

#include <cstdint>
#include <string>
#include <vector>

namespace scored {

struct SCheckedPlayer {
    // The name the replay carries for the player ("" when it has none).
    std::string name;
    int32_t score = 0;
    int32_t level = 0;
    int32_t lives = 0;
};

// What a re-play showed.
struct SReplayFacts {
    // The replay was read and played to its end.
    bool played = false;
    // Why it was not.
    std::string error;
    // A game of one player (the only kind the high-score table takes).
    bool singlePlayer = false;
    std::vector<SCheckedPlayer> players;
};

struct SCheckLimits {
    // The game's data folder the replay is played against.
    std::string data;
    int seconds = 10;
    int memoryMegabytes = 256;
    size_t maxBytes = 262144;
};

// The facts as the checking process prints them, and read back; a text
// that is not whole reads as an error.
std::string FactsText(const SReplayFacts& facts);
SReplayFacts ReadFacts(const std::string& text);

// The checking process: `PROGRAM --check-replay DATA SECONDS MEGABYTES
// MAXBYTES` limits itself, reads the replay from standard input, plays it
// and prints the facts. Returns the exit code.
int CheckReplayMain(const std::vector<std::string>& args);

// Runs `program` as the checking process with the replay on its standard
// input and waits for its facts, at most limits.seconds (then it is killed).
SReplayFacts RunReplayCheck(const std::string& program, const SCheckLimits& limits, const std::string& replay);

// Plays the replay against the data folder, in this process, without
// limits: the checking process calls it after limiting itself.
SReplayFacts PlayReplay(const std::string& replay, const std::string& data);
// Where a level file the game names ("data\\level3.dat") lies in the data
// folder; "" for a name that leads out of it.
std::string ReplayDataPath(const std::string& data, const std::string& name);

// The lives a game of the table starts with.
constexpr int kSinglePlayerLives = 3;
// Far beyond any game played (hours at the main loop's pace); the real
// bound of a re-play is its time.
constexpr std::uint64_t kMaxReplayTicks = 50000000;

}  // namespace scored
