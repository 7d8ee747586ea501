#pragma once
// The player's replays, in the replay folder among the player's files
// (replays/ beside the scores, or $XDG_DATA_HOME/brassy/replays installed).
// Every local game is kept as replay-NNNN.brr, numbered on; a game that put a
// score in the high-score table is a best game, best-NNNN.brr. The newest
// kReplaysKept games are kept whatever their kind; older plain ones are
// deleted, best games stay until the player deletes them.

#include "replay/Replay.h"

#include <string>
#include <vector>

constexpr int kReplaysKept = 20;

struct SReplayEntry {
    std::string path;
    int number = 0;
    bool best = false;
};

// The folder, ending in '/'; made when it is missing.
std::string ReplayFolder();
// Saves the game under the next number and drops the plain replays that fall
// out of the newest kReplaysKept; the path written, or "" when it failed.
std::string KeepReplay(const SReplay& replay, bool best);
// Every replay in the folder, newest first.
std::vector<SReplayEntry> ListReplays();
