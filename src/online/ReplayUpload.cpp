// Which of the player's replays go to the score server with an upload, and
// the name a best game takes when its score enters the table.

#include "app/ReplayFolder.h"
#include "app/Score.h"
#include "online/OnlineScores.h"
#include "util/DebugLog.h"

#include <fstream>
#include <iterator>

namespace online {

namespace {

// A kept best game of one player, as far as the upload needs it.
struct SBestGame {
    std::string path;
    std::string name;
    int32_t score = 0;
    bool used = false;
};

std::vector<SBestGame> BestGames()
{
    std::vector<SBestGame> games;
    for (const SReplayEntry& entry : ListReplays()) {
        if (!entry.best)
            continue;
        SReplay replay;
        std::string error;
        if (!LoadReplay(entry.path, replay, error)) {
            DebugLog("Replay %s left out: %s", entry.path.c_str(), error.c_str());
            continue;
        }
        if (replay.settings.gameMode != MODE_SINGLE || replay.players.size() != 1 || replay.result.players.empty())
            continue;
        games.push_back({entry.path, replay.players[0].name, replay.result.players[0].score, false});
    }
    return games;
}

}  // namespace

std::vector<SReplayUpload> ReplaysToUpload(const CScore& table)
{
    std::vector<SReplayUpload> uploads;
    std::vector<SBestGame> games = BestGames();
    const int count = table.EntryCount() < 10 ? table.EntryCount() : 10;
    for (int place = 1; place <= count; ++place) {
        const std::string name = table.GetName(place);
        const int32_t score = table.GetScore(place);
        for (SBestGame& game : games) {
            if (game.used || game.name != name || game.score != score)
                continue;
            game.used = true;
            std::ifstream in(game.path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad() || bytes.empty())
                break;
            uploads.push_back({name, score, game.path, std::move(bytes)});
            break;
        }
    }
    return uploads;
}

bool NameBestReplay(const std::string& name, int32_t score)
{
    // The newest best game with that final score is the one just played.
    for (const SReplayEntry& entry : ListReplays()) {
        if (!entry.best)
            continue;
        SReplay replay;
        std::string error;
        if (!LoadReplay(entry.path, replay, error) || replay.players.size() != 1 || replay.result.players.empty() ||
            replay.result.players[0].score != score)
            continue;
        replay.players[0].name = name;
        if (!SaveReplay(entry.path, replay)) {
            DebugLog("Could not name the replay %s", entry.path.c_str());
            return false;
        }
        DebugLog("Replay %s is the game of %s.", entry.path.c_str(), name.c_str());
        return true;
    }
    return false;
}

}  // namespace online
