// The levels of the data tree, loaded with the game's own CLevel: each one
// must be playable as shipped — the tracks shaped the way the editor shapes
// them, start points on tracks, entrances a monster can leave, and every note
// within reach of player 1.

#include "game/Level.h"

#include <gtest/gtest.h>

#include <queue>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct LevelCase {
    std::string file;
    int players; // start points that must exist
};

std::string LevelFile(const std::string& name)
{
    return std::string(BRASSY_HOME_DIR) + "/data/" + name;
}

int CountEntrances(CLevel& level)
{
    int n = 0;
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x)
            n += level.Cell(x, y).tile == TILE_ENTRANCE;
    return n;
}

// Readable test names in failure reports.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.file;
}

class LevelFileTest : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelFileTest, LoadsAndIsPlayable)
{
    const LevelCase& lc = GetParam();
    CLevel level;
    ASSERT_TRUE(level.LoadLevelFile(LevelFile(lc.file))) << lc.file;
    ASSERT_EQ(level.Width(), 14);
    ASSERT_EQ(level.Height(), 12);

    int notes = 0, entrances = 0;
    int startX[4] = {-1, -1, -1, -1}, startY[4] = {-1, -1, -1, -1};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) {
            const SLevelCell cell = level.Cell(x, y);
            if (cell.flags & CELL_NOTE) {
                ++notes;
                EXPECT_TRUE(TileIsTrack(cell.tile)) << lc.file << ": note off the track at " << x << "," << y;
            }
            for (int p = 0; p < 4; ++p)
                if (cell.flags & StartFlagOf(p)) {
                    EXPECT_EQ(startX[p], -1) << lc.file << ": player " << p + 1 << " starts twice";
                    startX[p] = x;
                    startY[p] = y;
                    EXPECT_TRUE(TileIsTrack(cell.tile)) << lc.file << ": start off the track at " << x << "," << y;
                }
            if (cell.tile == TILE_ENTRANCE) {
                ++entrances;
                // The spawner only opens an entrance that a neighbour joins.
                bool joined = TileJoinsHorizontally(level.Cell(x - 1, y).tile) ||
                              TileJoinsHorizontally(level.Cell(x + 1, y).tile) ||
                              TileJoinsVertically(level.Cell(x, y - 1).tile) ||
                              TileJoinsVertically(level.Cell(x, y + 1).tile);
                EXPECT_TRUE(joined) << lc.file << ": entrance at " << x << "," << y << " leads nowhere";
            }
            // Shaped as the editor would shape it: re-shaping changes nothing.
            if (TileIsTrack(cell.tile)) {
                level.ShapeTrack(x, y);
                EXPECT_EQ(level.Cell(x, y).tile, cell.tile) << lc.file << ": track at " << x << "," << y;
            }
        }
    EXPECT_GT(notes, 20) << lc.file;
    EXPECT_GE(entrances, 1) << lc.file;
    for (int p = 0; p < lc.players; ++p)
        EXPECT_GE(startX[p], 0) << lc.file << ": no start for player " << p + 1;
    if (startX[0] < 0)
        return;

    // Walk the track connections from player 1's start.
    std::vector<bool> seen(14 * 12, false);
    std::queue<std::pair<int, int>> todo;
    todo.emplace(startX[0], startY[0]);
    seen[static_cast<size_t>(startY[0] * 14 + startX[0])] = true;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop();
        for (int d = 0; d < 4; ++d) {
            if (!TileConnects(level.Cell(x, y).tile, d))
                continue;
            int nx = x + DirDX(d), ny = y + DirDY(d);
            if (nx < 0 || ny < 0 || nx >= 14 || ny >= 12 || !TileIsTrack(level.Cell(nx, ny).tile))
                continue;
            if (!seen[static_cast<size_t>(ny * 14 + nx)]) {
                seen[static_cast<size_t>(ny * 14 + nx)] = true;
                todo.emplace(nx, ny);
            }
        }
    }
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) {
            const SLevelCell& cell = level.Cell(x, y);
            if (cell.flags & (CELL_NOTE | CELL_START_ANY)) {
                EXPECT_TRUE(seen[static_cast<size_t>(y * 14 + x)]) << lc.file << ": " << x << "," << y << " unreachable";
            }
        }
}

std::vector<LevelCase> AllLevels()
{
    std::vector<LevelCase> all;
    // Hot-seat games play the single-player files with up to four players.
    for (int n = 1; n <= 15; ++n)
        all.push_back({"level" + std::to_string(n) + ".dat", 4});
    for (int n = 1; n <= 6; ++n)
        all.push_back({"mplevel" + std::to_string(n) + ".dat", 4});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelFileTest, testing::ValuesIn(AllLevels()),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                             return info.param.file.substr(0, info.param.file.find('.'));
                         });

TEST(LevelRun, EntrancesNeverDecreaseFromOneLevelToTheNext)
{
    // The number of entrances is the most monsters alive at once, so the run
    // of single-player levels must not get easier on that count, and it
    // starts gently with a single entrance.
    int previous = 0;
    for (int n = 1; n <= 15; ++n) {
        CLevel level;
        ASSERT_TRUE(level.LoadLevelFile(LevelFile("level" + std::to_string(n) + ".dat"))) << n;
        int entrances = CountEntrances(level);
        if (n == 1) {
            EXPECT_EQ(entrances, 1);
        }
        EXPECT_GE(entrances, previous) << "level " << n;
        previous = entrances;
    }
    EXPECT_GE(previous, 4);
}

} // namespace
