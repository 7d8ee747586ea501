#pragma once
// Replays of local games (single player and hot seat): the seed, the settings,
// a fingerprint of every level file read and the players' input, enough for
// the rules to play the game again exactly. No screens, devices or SDL: the
// game, its tests and the score server link this the same way.
//
// API
//   SReplay                      what a replay file holds (below).
//   LoadReplay(path, r, error)   reads a file; false with a message for the
//                                player when it is no replay, damaged, of
//                                another format version or recorded by another
//                                version of the program.
//   DecodeReplay(bytes, r, error) the same from memory (a server's upload).
//   SaveReplay(path, r)          writes through SaveFileSafely.
//   EncodeReplay(r)              the file's bytes.
//   CheckReplayLevels(r, resolve, error)
//                                false when a level file the game read is now
//                                different, missing, or present where it was
//                                missing; `resolve` maps the game's data name
//                                ("data\level3.dat") to a path to read.
//   RunReplay(r, resolve, limits, outcome, error)
//                                re-plays the game headless as fast as it goes
//                                (checks the level files first) and fills
//                                `outcome` with each player's final score,
//                                lives and frags, the level and how the game
//                                ended; false (with why) when it is refused or
//                                stops at a limit. Thread-safe: the rules'
//                                random numbers are per thread.
//   SameResult(a, b)             the recorded and the re-played end agree.
//   DescribeResult(result)       one line per player, for people.
//
// Recording and re-playing step by step (the game screen and the window
// playback) go through CGameSession in replay/GameSession.h. The file layout
// is described in docs/REPLAY-FORMAT.md.

#include "game/Level.h"
#include "util/Sha256.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The layout version this program writes and reads.
constexpr std::uint16_t kReplayFormatVersion = 1;
// The program's version; a replay recorded by another one is refused, since
// its rules may play the same input differently.
const char* ReplayProgramVersion();

// How a recorded game ended.
enum class EReplayEnd : std::uint8_t {
    Quit = 0,       // the player left (Escape, closing the window)
    GameOver = 1,   // the players ran out of lives
    MatchOver = 2,  // a hot-seat round ended
    NoLevel = 3,    // the next level could not be started
};

struct SReplayPlayer {
    std::string name;
    // The record the game started with.
    int team = 1;
    int score = 0;
    int lives = 3;
    int frags = 0;
};

struct SLevelFingerprint {
    // As the rules ask for it: "data\level3.dat", or a pack's level by its
    // full path.
    std::string name;
    bool present = false;
    Sha256Digest digest{};
};

struct SReplayFinal {
    int score = 0;
    int lives = 0;
    int frags = 0;
    bool operator==(const SReplayFinal&) const = default;
};

struct SReplayResult {
    EReplayEnd end = EReplayEnd::Quit;
    int level = 0;
    std::vector<SReplayFinal> players;  // one per player in use
    // Players' records and every unit's kind and place at the end.
    std::uint64_t stateHash = 0;
};

struct SReplay {
    std::string programVersion;
    std::uint32_t seed = 0;
    std::string setName;
    // The single-player levels' folder when they came from a level pack of
    // the player's own; "" for the shipped levels.
    std::string levelFolder;
    SGameSettings settings;
    std::vector<SReplayPlayer> players;  // settings.players of them
    std::vector<SLevelFingerprint> levels;
    // The encoded steps: ticks, frames and the players' input changes.
    std::vector<std::uint8_t> steps;
    std::uint32_t ticks = 0;
    std::uint32_t frames = 0;
    std::uint32_t durationMs = 0;  // game time, the frames' milliseconds
    SReplayResult result;
};

// Maps a data name of the game ("data\level3.dat") to a file to read.
using ReplayPathResolver = std::function<std::string(const std::string&)>;

struct SReplayLimits {
    // A re-play stops (and fails) past these; a server sets them from what a
    // game can take, the game itself leaves them open.
    std::uint64_t maxTicks = ~std::uint64_t{0};
    std::uint64_t maxFrames = ~std::uint64_t{0};
};

std::vector<std::uint8_t> EncodeReplay(const SReplay& replay);
bool DecodeReplay(const std::vector<std::uint8_t>& bytes, SReplay& replay, std::string& error);
bool SaveReplay(const std::string& path, const SReplay& replay);
bool LoadReplay(const std::string& path, SReplay& replay, std::string& error);

bool CheckReplayLevels(const SReplay& replay, const ReplayPathResolver& resolve, std::string& error);
bool RunReplay(const SReplay& replay, const ReplayPathResolver& resolve, const SReplayLimits& limits,
               SReplayResult& outcome, std::string& error);

bool SameResult(const SReplayResult& a, const SReplayResult& b);
std::string DescribeResult(const SReplayResult& result);
// "game over", "match over", "quit", "no next level".
const char* ReplayEndName(EReplayEnd end);

// The SHA-256 of a file; false when it cannot be read.
bool FingerprintFile(const std::string& path, Sha256Digest& digest);
