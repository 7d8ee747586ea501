#pragma once
// The three games of real play the regression suite keeps under
// recordings/: how the bot played them. tools: replay_record writes them.

#include "ReplayBot.h"

#include <vector>

struct SRegressionGame {
    const char* file;
    SBotGame game;
};

inline std::vector<SRegressionGame> RegressionGames()
{
    std::vector<SRegressionGame> games;
    {
        // One player from level 1 until the lives run out.
        SBotGame single;
        single.settings.gameMode = MODE_SINGLE;
        single.settings.players = 1;
        single.settings.friendlyFire = true;
        single.names[0] = "Solo";
        single.seed = 2026;
        single.botSeed = 3;
        games.push_back({"single-levels.brr", single});
    }
    {
        // Three at one keyboard, every one for themselves: first to four frags,
        // or two minutes.
        SBotGame deathmatch;
        deathmatch.settings.gameMode = MODE_DEATHMATCH;
        deathmatch.settings.players = 3;
        deathmatch.settings.fragLimit = 4;
        deathmatch.settings.timeLimit = 2;
        deathmatch.teams = {0, 1, 2, 3};
        deathmatch.names = {"Ann", "Bob", "Cy", ""};
        deathmatch.seed = 77;
        deathmatch.botSeed = 5;
        games.push_back({"hotseat-deathmatch.brr", deathmatch});
    }
    {
        // Two together against the monsters, until their lives run out or a
        // level lasts two minutes.
        SBotGame cooperative;
        cooperative.settings.gameMode = MODE_COOPERATIVE;
        cooperative.settings.players = 2;
        cooperative.settings.timeLimit = 2;
        cooperative.teams = {0, 0, 0, 0};
        cooperative.names = {"Dee", "Eli", "", ""};
        cooperative.seed = 4242;
        cooperative.botSeed = 9;
        games.push_back({"coop-round.brr", cooperative});
    }
    return games;
}
