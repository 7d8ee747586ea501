// Edits level 1 in the real game, headless: paints a track, puts a note and
// a start point, saves with F2, and reads the saved file back.

#include "game/Level.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

int RunGame(const fs::path& home, const fs::path& dir, const std::string& script)
{
    const fs::path scriptPath = dir / "edit.script";
    std::ofstream(scriptPath) << script;
    std::vector<std::string> args = {BRASSY_BIN, "--headless", "--home", home.string(), "--seed", "3",
                                     "--script", scriptPath.string(), "--log", (dir / "edit.log").string()};
    return RunBrassy(std::move(args));
}

TEST(EditorE2E, EditLevelOneAndSaveIt)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_edit_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = dir / "home";
    MakeProgramHome(home);
    const std::string levelFile = (home / "data" / "level1.dat").string();

    CLevel before;
    ASSERT_TRUE(before.LoadLevelFile(levelFile));
    ASSERT_GE(before.Width(), 12);
    ASSERT_GE(before.Height(), 10);
    for (int x = 3; x <= 5; ++x)
        ASSERT_EQ(before.Cell(x, 7).tile, TILE_EMPTY) << "the track is painted on open ground";

    // Escape skips the splash; "Edit Levels" is the fifth title button.
    std::string script = Press(100, 1) + Click(1600, 360, 385);
    // A horizontal track along row 7 from column 3 to 5, painted while held.
    script += "2000 mouse 140 300\n2050 button left down\n2150 mouse 180 300\n2250 mouse 220 300\n"
              "2350 button left up\n";
    // Content mode: a note at (8, 8), a start point at (10, 9); then F2 saves.
    script += Press(2600, 50) + Click(2800, 340, 340) + Click(3000, 420, 380, "right") + Press(3300, 60);
    script += "3600 quit\n";
    EXPECT_EQ(RunGame(home, dir, script), 0);

    CLevel after;
    ASSERT_TRUE(after.LoadLevelFile(levelFile));
    ASSERT_EQ(after.Width(), before.Width());
    ASSERT_EQ(after.Height(), before.Height());
    // The middle of the painted track joins both ways.
    EXPECT_TRUE(TileConnects(after.Cell(4, 7).tile, DIR_LEFT)) << after.Cell(4, 7).tile;
    EXPECT_TRUE(TileConnects(after.Cell(4, 7).tile, DIR_RIGHT)) << after.Cell(4, 7).tile;
    for (int x = 3; x <= 5; ++x)
        EXPECT_TRUE(TileJoinsHorizontally(after.Cell(x, 7).tile)) << x;
    // The note was turned over, the start point advanced by one.
    EXPECT_EQ(after.Cell(8, 8).flags & CELL_NOTE, (before.Cell(8, 8).flags & CELL_NOTE) ^ CELL_NOTE);
    const uint32_t start = before.Cell(10, 9).flags & CELL_START_ANY;
    const uint32_t expected = start == 0 ? CELL_START_P1 : start == CELL_START_P4 ? 0u : start << 1;
    EXPECT_EQ(after.Cell(10, 9).flags & CELL_START_ANY, expected);
    // Cells the editor was not used on are as they were.
    EXPECT_EQ(after.Cell(0, 0).tile, before.Cell(0, 0).tile);
    EXPECT_EQ(after.Cell(12, 1).flags, before.Cell(12, 1).flags);
    fs::remove_all(dir);
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(EditorE2E, AFailedSaveSaysSoAndKeepsTheOldLevel)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_edit_fail_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = dir / "home";
    MakeProgramHome(home);
    const fs::path levelFile = home / "data" / "level1.dat";
    const std::string old = ReadBytes(levelFile);
    ASSERT_GT(old.size(), 1024u);

    // Open the editor, paint a track, save with F2.
    const std::string edit = Press(100, 1) + Click(1600, 360, 385) +
                             "2000 mouse 140 300\n2050 button left down\n2150 mouse 180 300\n"
                             "2250 mouse 220 300\n2350 button left up\n";

    // 1. The disk takes 1 KB per file (the level is bigger): the program goes
    // on, and the old level is untouched.
    const auto limitFiles = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &cap);
    };
    SBrassyRun limited = RunBrassyScript(home, dir, edit + Press(2600, 60) + "3000 quit\n", "limited", "3", limitFiles);
    EXPECT_EQ(limited.exitCode, 0);
    EXPECT_EQ(ReadBytes(levelFile), old);
    EXPECT_FALSE(fs::exists(levelFile.string() + ".tmp"));

    // 2. The level cannot be written at all (its temporary file's name is
    // taken by a folder): the side bar says "could not save" and the log says
    // why; the old level is untouched.
    fs::create_directory(levelFile.string() + ".tmp");
    const std::string shots = edit + "2500 shot " + (dir / "before.bmp").string() + "\n" + Press(2600, 60) +
                              "2900 shot " + (dir / "after.bmp").string() + "\n3000 quit\n";
    SBrassyRun blocked = RunBrassyScript(home, dir, shots, "blocked", "3");
    EXPECT_EQ(blocked.exitCode, 0);
    EXPECT_EQ(ReadBytes(levelFile), old);
    EXPECT_GE(FindLine(blocked.log, "Could not save " + levelFile.string()), 0);
    SShot before, after;
    ASSERT_TRUE(before.Load(dir / "before.bmp"));
    ASSERT_TRUE(after.Load(dir / "after.bmp"));
    // Below the status lines, above the first button (y 100), the side bar
    // was empty before the save.
    int changed = 0;
    for (int y = 25; y < 98; ++y)
        for (int x = 560; x < 640; ++x)
            changed += before.Pixel(x, y) != after.Pixel(x, y);
    EXPECT_GT(changed, 40);
    if (!HasFailure())
        fs::remove_all(dir);
}

}  // namespace
