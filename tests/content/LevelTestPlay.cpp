// Every shipped level started and run by the game's own rules for a while,
// with nobody at the keys: the level starts with all four figures, and the
// monsters that come out of its entrances find a track to walk away on.

#include "game/Level.h"
#include "game/LevelFilesHost.h"
#include "game/Random.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PlayCase {
    int number;
    bool multiPlayerFiles;
};

void PrintTo(const PlayCase& c, std::ostream* os)
{
    *os << (c.multiPlayerFiles ? "mplevel" : "level") << c.number;
}

class LevelPlay : public testing::TestWithParam<PlayCase> {};

TEST_P(LevelPlay, StartsWithFourFiguresAndMonstersLeaveTheirEntrances)
{
    const PlayCase& pc = GetParam();
    debuglog::Capture log;
    // A level without a loaded set: paths into the built data tree, no keys,
    // no sounds.
    CLevelFilesHost host(DataPathsBelow(BRASSY_HOME_DIR));
    CLevel level;
    level.SetHost(&host);
    level.m_settings.multiPlayerFiles = pc.multiPlayerFiles;
    level.m_settings.gameMode = MODE_COOPERATIVE;
    level.m_settings.players = 4;
    level.StartGame();
    SeedRandom(static_cast<unsigned>(pc.number * 7919 + (pc.multiPlayerFiles ? 1 : 0)));
    ASSERT_TRUE(level.StartLevel(pc.number));
    ASSERT_EQ(level.LevelNumber(), pc.number) << "the level file was not found";
    EXPECT_EQ(level.CollectUnits(1).size(), 4u);
    EXPECT_GT(level.NotesInPlay(), 20);
    EXPECT_GE(level.MaxMonsters(), 1);

    // Two minutes of game time at 60 ticks a second.
    size_t mostMonsters = 0;
    for (int step = 0; step < 120 * 60 && !level.IsEnding(); ++step) {
        level.Tick();
        level.Update(1.0f / 60.0f);
        size_t monsters = 0;
        for (int kind = 3; kind <= 8; ++kind)
            monsters += level.CollectUnits(kind).size();
        mostMonsters = std::max(mostMonsters, monsters);
    }
    EXPECT_GE(mostMonsters, 1u) << "no monster ever came out";
    EXPECT_LE(mostMonsters, static_cast<size_t>(level.MaxMonsters()));
    EXPECT_FALSE(log.ContainsPart("couldn't move")) << "a monster found no way out of its entrance";
}

std::vector<PlayCase> AllPlayCases()
{
    std::vector<PlayCase> all;
    for (int n = 1; n <= 15; ++n)
        all.push_back({n, false});
    for (int n = 1; n <= 6; ++n)
        all.push_back({n, true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPlay, testing::ValuesIn(AllPlayCases()),
                         [](const testing::TestParamInfo<PlayCase>& info) {
                             return std::string(info.param.multiPlayerFiles ? "mplevel" : "level") +
                                    std::to_string(info.param.number);
                         });

} // namespace
