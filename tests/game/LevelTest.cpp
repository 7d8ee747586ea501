// The grid, level files, track shaping, level reset and respawn points.

#include "LevelTestSupport.h"
#include "FileSizeLimit.h"
#include "game/LevelFilesHost.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Exercises the level grid, the level file format, track shaping, overlay animation, level reset
// and respawn choice. The tests get a small level either from rows of text through SmallLevel or
// by creating m_grid directly, run a level operation on it, and read back cells, overlay entries
// and units. Tests that touch the disk work in a temporary folder named after the random seed and
// the running test, so two tests do not overwrite each other's files. That folder gets a data
// subfolder because the level files are written below it. Values with no public setter are reached
// through SLevelProbe.
std::string TempDir()
{
    auto dir = std::filesystem::temp_directory_path() /
               ("brassy_level_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "data");
    return dir.string();
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the expected bytes by shifting, so the result does not depend on the byte order of the
// machine running the test: 0x0102 becomes 02 01 00 00.
void PutLE(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

TEST(LevelGrid, OutsideReadsDefaultAndWritesAreLost)
{
    CGrid<SLevelCell> grid;
    // The default is set before Create, so the new cells are filled with it too: apart from (1, 1)
    // they read back tile 7.
    grid.m_default = SLevelCell{7, 0};
    grid.Create(3, 2, "g");
    grid.Set(1, 1, SLevelCell{5, 1});
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {100, 100}}) {
        // Get hands out a reference even for a position outside the grid. Writing 99 through it
        // must not stick, or the next outside read would return 99 instead of 7.
        SLevelCell& outside = grid.Get(x, y);
        EXPECT_EQ(outside.tile, 7);
        outside.tile = 99;
        grid.Set(x, y, SLevelCell{42, 0});
    }
    // None of the ten outside writes may land in a real cell. An unchecked x + y * width index
    // would send (3, 0) to cell (0, 1), for example.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(grid.Get(x, y).tile, (x == 1 && y == 1) ? 5 : 7);
    EXPECT_EQ(grid.Get(-5, -5).tile, 7);
}

TEST(LevelGrid, WrapBringsCoordinatesIntoRange)
{
    CGrid<int> grid;
    grid.m_wrapHorizontal = true;
    grid.Create(4, 3, "g");
    grid.Set(1, 2, 9);
    // With a width of 4, x 5 becomes 1, -3 becomes 1, and -11 becomes 1 only after adding the
    // width three times, so a single correction step would not be enough.
    EXPECT_EQ(grid.Get(5, 2), 9);
    EXPECT_EQ(grid.Get(-3, 2), 9);
    EXPECT_EQ(grid.Get(-11, 2), 9);
    // If rows wrapped too, y 5 would become 2 with a height of 3 and find the 9. It reads the
    // default 0 instead, and the write to the same place below leaves the 9 alone.
    EXPECT_EQ(grid.Get(1, 5), 0);  // vertical does not wrap
    grid.Set(1, 5, 4);
    EXPECT_EQ(grid.Get(1, 2), 9);
}

TEST(LevelGrid, ResizeKeepsOverlapAndIgnoresBadSizes)
{
    CGrid<int> grid;
    grid.Create(3, 3, "g");
    grid.Set(0, 0, 1);
    grid.Set(2, 2, 2);
    grid.Set(1, 0, 3);
    // Shrinks the width and grows the height in one call. (0, 0) and (1, 0) lie in both sizes and
    // survive, (2, 2) is dropped, and the new row 3 starts at 0.
    grid.Resize(2, 4);
    EXPECT_EQ(grid.Width(), 2);
    EXPECT_EQ(grid.Height(), 4);
    EXPECT_EQ(grid.Get(0, 0), 1);
    EXPECT_EQ(grid.Get(1, 0), 3);
    EXPECT_EQ(grid.Get(1, 3), 0);
    // Resize treats a zero or negative size as a request to ignore and keeps the 2 x 4 grid, while
    // Create with a negative width leaves an empty grid that contains no position.
    grid.Resize(0, 5);
    grid.Resize(-1, -1);
    EXPECT_EQ(grid.Width(), 2);
    EXPECT_EQ(grid.Height(), 4);
    grid.Create(-2, 5, "g");
    EXPECT_EQ(grid.Width(), 0);
    EXPECT_FALSE(grid.Contains(0, 0));
}

TEST(LevelGrid, LevelResizeKeepsCellsAndRefusesSizesNoLevelCanHave)
{
    SmallLevel small({"1n#", "#.#"});
    // Resizing the level has to carry the overlay along with the grid. The note at (1, 0) keeps
    // both its flag and its picture, and the new corner (3, 2) is empty.
    EXPECT_TRUE(small.level.Resize(4, 3));
    EXPECT_EQ(small.level.m_overlay.Width(), 4);
    EXPECT_EQ(small.level.m_overlay.Height(), 3);
    EXPECT_TRUE(small.level.Cell(1, 0).flags & CELL_NOTE);
    EXPECT_EQ(small.host.NameOf(small.level.m_overlay.Get(1, 0).anim.animation), "Note");
    EXPECT_EQ(small.level.Cell(3, 2).tile, 0);
    // Besides zero and negative sizes, a width of 257 and a height of 100000 are refused. The
    // level keeps its earlier width of 4.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 3}, {3, -1}, {257, 2}, {2, 100000}})
        EXPECT_FALSE(small.level.Resize(w, h)) << w << "x" << h;
    EXPECT_EQ(small.level.Width(), 4);
}

TEST(LevelShape, TrackTakesItsShapeFromTheNeighbours)
{
    // One combination of joining neighbours (left, right, up, down) and the tile the middle piece
    // must become. The table holds the 15 combinations with at least one neighbour; the piece
    // without any is tested separately below.
    struct Case {
        bool l, r, u, d;
        int tile;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 1},  {1, 1, 0, 1, 14}, {1, 1, 1, 0, 13}, {1, 1, 1, 1, 15}, {1, 0, 0, 0, 3},
        {1, 0, 0, 1, 11}, {1, 0, 1, 0, 10}, {1, 0, 1, 1, 12}, {0, 1, 0, 0, 2},  {0, 1, 0, 1, 8},
        {0, 1, 1, 0, 7},  {0, 1, 1, 1, 9},  {0, 0, 1, 0, 6},  {0, 0, 1, 1, 4},  {0, 0, 0, 1, 5},
    };
    for (const Case& c : cases) {
        CLevel level;
        level.m_grid.Create(3, 3, "t");
        // The piece starts as a plain horizontal one, so apart from the first case the expected
        // tile can only come from the reshaping.
        level.Cell(1, 1).tile = 1;
        // Neighbours that join only in the direction that matters.
        if (c.l) level.Cell(0, 1).tile = 1;
        if (c.r) level.Cell(2, 1).tile = 1;
        // Tile 4 joins vertically and tile 1 horizontally. With left and down set, the middle
        // therefore sees one link on each of those sides and becomes tile 11.
        if (c.u) level.Cell(1, 0).tile = 4;
        if (c.d) level.Cell(1, 2).tile = 4;
        level.ShapeTrack(1, 1);
        EXPECT_EQ(level.Cell(1, 1).tile, c.tile) << c.l << c.r << c.u << c.d;
    }
}

TEST(LevelShape, IsolatedPieceKeepsOrientationAndOtherTilesStay)
{
    // Pairs of the tile before and after shaping with no joining neighbour. Horizontal pieces such
    // as 1 and 2 become 16 and vertical ones such as 4 and 5 become 17. 16 and 17 stay as they
    // are, and so do 0, 19 and 46, which are not track to be reshaped.
    const std::pair<int, int> cases[] = {{1, 16}, {2, 16}, {13, 16}, {4, 17}, {5, 17}, {17, 17}, {16, 16},
                                         {19, 19}, {0, 0}, {46, 46}};
    for (auto [before, after] : cases) {
        CLevel level;
        level.m_grid.Create(3, 3, "t");
        // A diagonal neighbour and a non-joining neighbour change nothing.
        level.Cell(0, 0).tile = 15;
        level.Cell(1, 0).tile = 1;  // above, but joins only horizontally
        level.Cell(1, 1).tile = before;
        level.ShapeTrack(1, 1);
        EXPECT_EQ(level.Cell(1, 1).tile, after) << before;
    }
}

TEST(LevelShape, EdgesReadAsEmptyAndShapeAroundCoversTheBlock)
{
    CLevel level;
    level.m_grid.Create(3, 1, "t");
    for (int x = 0; x < 3; ++x)
        level.Cell(x, 0).tile = 15;
    // One call at the middle also reshapes both ends. The left end joins only to its right and
    // becomes 2, the middle becomes 1, and the right end becomes 3. The missing rows above and
    // below count as empty, otherwise vertical links would appear.
    level.ShapeAround(1, 0);
    EXPECT_EQ(level.Cell(0, 0).tile, 2);
    EXPECT_EQ(level.Cell(1, 0).tile, 1);
    EXPECT_EQ(level.Cell(2, 0).tile, 3);
}

TEST(LevelFile, SaveAndLoadReproduceEveryCell)
{
    CFakeHost host;
    host.m_dir = TempDir();
    CLevel saved;
    saved.SetHost(&host);
    saved.m_grid.Create(20, 15, "l");
    // Tile and flags are computed from the position with different factors, so swapped axes or
    // shifted cells would show up as mismatches. Cell (3, 2), for example, gets tile 23 and flags
    // 9.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            saved.Cell(x, y) = SLevelCell{(x * 7 + y) % 50, static_cast<std::uint32_t>((x + y * 3) % 0x80)};
    ASSERT_TRUE(saved.SaveLevel(3));

    CLevel loaded;
    loaded.SetHost(&host);
    // These per-level counters are set to non-zero values first, so the checks after loading prove
    // that LoadLevel clears them.
    SLevelProbe(loaded).extraLifeGiven = true;
    SLevelProbe(loaded).wandsGiven = 3;
    ASSERT_TRUE(loaded.LoadLevel(3));
    EXPECT_EQ(loaded.Width(), 20);
    EXPECT_EQ(loaded.Height(), 15);
    EXPECT_EQ(loaded.m_overlay.Width(), 20);
    EXPECT_EQ(loaded.m_overlay.Height(), 15);
    EXPECT_FALSE(loaded.ExtraLifeGiven());
    EXPECT_EQ(loaded.WandsGiven(), 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(loaded.Cell(x, y).tile, saved.Cell(x, y).tile);
            EXPECT_EQ(loaded.Cell(x, y).flags, saved.Cell(x, y).flags);
            // The overlay is not stored in the file. It has to be rebuilt from the note flags on
            // loading, with a picture on note cells and none elsewhere.
            const bool note = saved.Cell(x, y).flags & CELL_NOTE;
            EXPECT_EQ(host.NameOf(loaded.m_overlay.Get(x, y).anim.animation), note ? "Note" : "");
        }
    // The multi-player set reads its own files.
    loaded.m_settings.multiPlayerFiles = true;
    // Level 3 was saved under the single-player name only, so with the other set selected the same
    // number finds no file.
    EXPECT_FALSE(loaded.LoadLevel(3));
}

TEST(LevelFile, AFailedSaveReportsItAndKeepsTheOldLevel)
{
    // A 14 x 12 level is 1360 bytes; the disk takes 1024 of them.
    const std::string path = TempDir() + "/data/level1.dat";
    // The old file must exist before the failing save, because the test is about what survives it.
    // A 3 x 3 level takes 12 + 72 + 4 = 88 bytes.
    CLevel old;
    old.m_grid.Create(3, 3, "l");
    ASSERT_TRUE(old.SaveLevelFile(path));
    std::ifstream before(path, std::ios::binary);
    const std::string oldBytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());

    CLevel level;
    level.m_grid.Create(14, 12, "l");
    level.Cell(5, 5).tile = 7;
    // The size is 12 header bytes, 14 * 12 * 8 = 1344 cell bytes and 4 closing bytes. The write
    // therefore breaks off partway through the cells, after the header has already gone out.
    EXPECT_EQ(SaveUnderFileSizeLimit(1024, [&] { return level.SaveLevelFile(path); }), 0);
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), oldBytes);
    // A half-written temporary file must not stay behind, and the file under the real name must
    // still load as the old 3 x 3 level.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    CLevel back;
    ASSERT_TRUE(back.LoadLevelFile(path));
    EXPECT_EQ(back.Width(), 3);
}

TEST(LevelFile, LayoutIsLittleEndianWithTrailingZero)
{
    CLevel level;
    level.m_grid.Create(1, 2, "l");
    level.Cell(0, 0) = SLevelCell{0x0102, 0x40};
    level.Cell(0, 1) = SLevelCell{19, 1};
    const std::string path = TempDir() + "/data/level1.dat";
    ASSERT_TRUE(level.SaveLevelFile(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> expected;
    // Eight 32-bit words in file order: a leading 1, width 1, height 2, then tile and flags of (0,
    // 0), tile and flags of (0, 1), and a closing 0, 32 bytes in all. A change to this order makes
    // existing level files unreadable.
    for (std::uint32_t v : {1u, 1u, 2u, 0x0102u, 0x40u, 19u, 1u, 0u})
        PutLE(expected, v);
    EXPECT_EQ(bytes, expected);
}

TEST(LevelFile, MissingFileFillsDefaultCellsAndKeepsSize)
{
    CFakeHost host;
    host.m_dir = TempDir();
    SmallLevel small({"#n#", "#.#"});
    // Points the level's own host at the empty temporary folder, so a level file in the working
    // directory cannot be picked up by accident.
    small.host.m_dir = host.m_dir;
    // A failed load still changes the level: the tracks and the note built above are replaced by
    // empty cells, while the 3 x 2 size stays.
    EXPECT_FALSE(small.level.LoadLevel(77));
    EXPECT_EQ(small.level.Width(), 3);
    EXPECT_EQ(small.level.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(small.level.Cell(x, y).tile, 0);
            EXPECT_EQ(small.level.Cell(x, y).flags, 0u);
        }
}

TEST(LevelFile, DamagedFilesAreRefusedWithoutReadingPastTheEnd)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // Makes the 12-byte start of a file with the given size and no cells, so the size check can be
    // tested on its own.
    auto header = [](std::uint32_t w, std::uint32_t h) {
        std::vector<unsigned char> out;
        PutLE(out, 1);
        PutLE(out, w);
        PutLE(out, h);
        return out;
    };
    cases.push_back({"short header", {1, 0, 0, 0, 2, 0}});
    // Multiplying these two sizes overflows 32 bits, so the size has to be refused before a cell
    // count is computed from it.
    cases.push_back({"huge size", header(0x7FFFFFFF, 0x7FFFFFFF)});
    // As a signed 32-bit number 0xFFFFFFFF is -1.
    cases.push_back({"negative size", header(0xFFFFFFFF, 3)});
    cases.push_back({"zero size", header(0, 3)});
    auto truncated = header(4, 4);
    // 4 x 4 cells need 16 * 8 = 128 bytes, and this file holds 120 after its header.
    truncated.resize(truncated.size() + 8 * 15);  // one cell short
    cases.push_back({"truncated cells", truncated});
    const std::string dir = TempDir();
    for (const Case& c : cases) {
        const std::string path = dir + "/data/bad.dat";
        WriteBytes(path, c.bytes);
        SmallLevel small({"##", "##"});
        EXPECT_FALSE(small.level.LoadLevelFile(path)) << c.what;
        EXPECT_EQ(small.level.Width(), 2) << c.what;
        // The "##" rows gave (0, 0) tile 8, joined to the right and below. Reading 0 shows that
        // the refused file left default cells, not the old track.
        EXPECT_EQ(small.level.Cell(0, 0).tile, 0) << c.what;
    }
}

TEST(LevelFilesHost, ServesTheLevelFilesAndNeitherSoundsNorKeys)
{
    // This host has a key held and a key pressed, so a level files host that passed key queries on
    // to it would answer true below.
    CFakeHost shown;
    shown.m_dir = "set";
    shown.Hold(0, PLAYER_KEY_LEFT);
    shown.Press(0, PLAYER_KEY_DIVE);
    CLevelFilesHost plain;
    CLevelFilesHost below(DataPathsBelow("/home/x"));
    CLevelFilesHost server;
    // From here on the server host takes its paths and pictures from the other host, but must
    // still swallow sounds and report no keys.
    server.SetShownBy(&shown);
    const struct {
        const char* what;
        CLevelFilesHost* host;
        const char* path;  // of "data\level2.dat"
        bool pictures;
    } cases[] = {
        {"no lookup", &plain, "data/level2.dat", false},
        {"below a folder", &below, "/home/x/data/level2.dat", false},
        {"shown by the game's host", &server, "set/data/level2.dat", true},
    };
    for (const auto& c : cases) {
        CLevelFilesHost& host = *c.host;
        EXPECT_EQ(host.MakeDataPath("data\\level2.dat"), c.path) << c.what;
        EXPECT_EQ(host.FindAnimation("Note") != nullptr, c.pictures) << c.what;
        SAnimState state;
        host.AdvanceAnimation(state, 0.25f);
        EXPECT_FLOAT_EQ(state.time, 0.25f) << c.what;
        host.PlaySound("Level Start", 100, 0, 0);
        EXPECT_FALSE(host.IsPlayerKeyDown(0, PLAYER_KEY_LEFT)) << c.what;
        EXPECT_FALSE(host.WasPlayerKeyPressed(0, PLAYER_KEY_DIVE)) << c.what;
    }
    // Each host was asked to play a sound in the loop, including the one tied to this host, and
    // none of those requests may arrive here.
    EXPECT_TRUE(shown.m_sounds.empty());
    // Once no longer shown, the server's level is back to the files alone.
    server.SetShownBy(nullptr);
    EXPECT_EQ(server.MakeDataPath("data\\level2.dat"), "data/level2.dat");
    EXPECT_EQ(server.FindAnimation("Note"), nullptr);
}

TEST(LevelReset, KeepsPlayersAndNotesAndClearsTheRest)
{
    SmallLevel small({"1n#s#", "#.W.#", "E####"});
    // Fills the level with state that a reset must undo: a cleared tile, a star, a monster, a
    // bonus display and a raised kind count.
    small.level.Cell(1, 1).tile = TILE_CLEARED;
    small.level.PutStar(3, 0);
    CPlayer* player = small.AddPlayer(0, 0);
    player->m_x = 13.0f;
    small.AddMonster<CZadize>(2, 2);
    small.Add<CBonusDisplay>(1, 0);
    // The count is raised without adding units, so it can only return to 0 if the reset sets the
    // counts itself rather than lowering them as units are removed.
    small.level.ChangeKindCount(UNIT_PIANHA, 2);
    {
        debuglog::Capture log;
        small.level.ResetLevel();
        EXPECT_TRUE(log.Contains("Reset Level"));
    }
    ASSERT_EQ(small.level.Units().size(), 1u);
    EXPECT_EQ(small.level.Units().front().get(), player);
    // 13 lies between tiles, so this also shows that the reset does not put the player back on a
    // tile or a start point.
    EXPECT_EQ(player->m_x, 13.0f);
    EXPECT_TRUE(small.level.Cell(1, 0).flags & CELL_NOTE);
    EXPECT_FALSE(small.level.Cell(3, 0).flags & CELL_STAR);
    EXPECT_EQ(small.level.m_overlay.Get(3, 0).anim.animation, nullptr);
    EXPECT_EQ(small.level.Cell(2, 1).tile, 0);
    // Both the cleared tile and the wand tile end up as 0, while the entrance keeps its tile.
    EXPECT_EQ(small.level.Cell(1, 1).tile, 0);
    EXPECT_EQ(small.level.Cell(0, 2).tile, TILE_ENTRANCE);
    EXPECT_EQ(small.level.KindCount(UNIT_PIANHA), 0);
    EXPECT_EQ(small.level.KindCount(UNIT_PLAYER), 1);
}

TEST(LevelOverlay, NotesAndStarsOnTheTilesAnimateWithTheUpdate)
{
    SmallLevel small({"n###n"});
    small.level.PutStar(2, 0);
    // The note at the right end was shot: its flag is gone, its cell stays.
    small.level.Cell(4, 0).flags = 0;
    small.level.Update(0.25f);
    small.level.Update(0.125f);
    const auto& overlay = small.level.m_overlay;
    EXPECT_EQ(small.host.NameOf(overlay.Get(0, 0).anim.animation), "Note");
    EXPECT_FLOAT_EQ(overlay.Get(0, 0).anim.time, 0.375f);
    EXPECT_EQ(small.host.NameOf(overlay.Get(2, 0).anim.animation), "Star");
    EXPECT_FLOAT_EQ(overlay.Get(2, 0).anim.time, 0.375f);
    EXPECT_FLOAT_EQ(overlay.Get(4, 0).anim.time, 0.0f);
    EXPECT_EQ(overlay.Get(1, 0).anim.animation, nullptr);
    EXPECT_FLOAT_EQ(overlay.Get(1, 0).anim.time, 0.0f);

    // A frame without time moves nothing.
    small.level.Update(0.0f);
    EXPECT_FLOAT_EQ(overlay.Get(0, 0).anim.time, 0.375f);
}

TEST(LevelRespawn, PointsPerModeWithOccupancyAndRandomChoice)
{
    // Two start points per player; a monster next to the left one.
    const std::vector<std::string> rows = {"1#########1", "2.........3"};
    // One respawn request. The allowed set is both an upper and a lower bound: no other point may
    // be chosen, and over the 40 seeds each listed point must turn up.
    struct Case {
        int mode;
        int player;
        bool monsterNearLeft;
        std::set<std::pair<int, int>> allowed;
    };
    const Case cases[] = {
        {MODE_SINGLE, 0, true, {{0, 0}, {10, 0}}},       // no occupancy test in single player
        {MODE_COOPERATIVE, 0, true, {{10, 0}}},          // occupied point skipped
        {MODE_COOPERATIVE, 1, false, {{0, 1}}},          // own flag only
        {MODE_DEATHMATCH, 2, true, {{0, 1}, {10, 0}, {10, 1}}},  // any start point
        {MODE_LAST_HORN, 0, false, {}},                  // nobody comes back
    };
    for (const Case& c : cases) {
        std::set<std::pair<int, int>> seen;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SmallLevel small(rows, c.mode, 4);
            if (c.monsterNearLeft) {
                auto* monster = small.AddMonster<CZadize>(1, 0);
                monster->m_x = 59.0f;  // still inside the 120 x 120 square of (0, 0)
            }
            // Must come after SmallLevel, whose constructor seeds with 1; otherwise all 40 rounds
            // would make the same choice.
            SeedRandom(seed);
            // Starts at 0 so that the -1 expected after a failed search must have been written by
            // the call.
            int x = 0;
            int y = 0;
            const bool found = small.level.FindRespawnPoint(c.player, x, y);
            EXPECT_EQ(found, !c.allowed.empty()) << c.mode;
            if (!found) {
                EXPECT_EQ(x, -1);
                EXPECT_EQ(y, -1);
                continue;
            }
            EXPECT_TRUE(c.allowed.count({x, y})) << c.mode << " " << x << "," << y;
            seen.insert({x, y});
        }
        EXPECT_EQ(seen, c.allowed) << "mode " << c.mode;
    }
}

TEST(LevelRespawn, InactiveAndFarUnitsDoNotBlock)
{
    SmallLevel small({"1####", "....."}, MODE_COOPERATIVE, 1);
    // Stands right on the start point and would block it if inactive units counted. Cooperative
    // mode is used because single player skips the occupancy test.
    auto* dead = small.AddMonster<CZadize>(0, 0);
    dead->m_active = false;
    small.AddMonster<CZadize>(2, 0);  // x 80: on the square's edge, outside
    int x = -1;
    int y = -1;
    EXPECT_TRUE(small.level.FindRespawnPoint(0, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}
