#pragma once
// A player for the replay suites: plays a local game through CGameSession,
// the same calls the game screen makes, with input a person would give (it
// heads for the nearest note along the track, keeps off stars, dives when a
// monster comes close, reacts a little late) and frames paced like a window
// (12 or 13 ms after one to three rounds of ticks, now and then a stall).
// Its own choices come from its own generator, so a game is the same every
// time; the rules' numbers come from the game's seed as always.

#include "game/LevelFilesHost.h"
#include "replay/GameSession.h"
#include "replay/Replay.h"

#include <array>
#include <cstdint>
#include <string>

struct SBotGame {
    SGameSettings settings;
    std::array<int, 4> teams{1, 1, 1, 1};
    std::array<std::string, 4> names;
    std::uint32_t seed = 1;     // the game's
    std::uint32_t botSeed = 1;  // the bot's own choices and the frame pacing
    double maxSeconds = 600.0;  // it quits after this much game time
    int lives = 3;              // each player's at the start
};

// Plays the game on the level files `resolve` finds and returns its replay.
SReplay PlayBotGame(const SBotGame& game, const ReplayPathResolver& resolve);
