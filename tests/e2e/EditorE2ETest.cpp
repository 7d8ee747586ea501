// Edits levels in the real game, headless: paints tracks, puts notes and
// start points, saves with F2, and reads the saved files back. The shipped
// levels are never written: a saved shipped level is a copy at the end of
// the player's own pack.

#include "game/Level.h"
#include "sound/MusicPlayer.h"
#include "sound/WaveData.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the editor keeps the copy of the first shipped level saved in a
// program home without packs: level 1 of the pack it makes for it.
fs::path SavedCopy(const fs::path& home, int n = 1)
{
    return home / "levels" / "My Levels" / ("level" + std::to_string(n) + ".dat");
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
    const std::string shipped = ReadBytes(levelFile);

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
    // Content mode: a note at (8, 8), a start point at (10, 9); then F2 saves
    // (and Enter says yes: the new note lies off the tracks).
    script += Press(2600, 50) + Click(2800, 340, 340) + Click(3000, 420, 380, "right") + Press(3300, 60) +
              Press(3450, 28);
    script += "3600 quit\n";
    EXPECT_EQ(RunGame(home, dir, script), 0);

    // The shipped level is as it was, byte for byte; the edit is the copy.
    EXPECT_EQ(ReadBytes(levelFile), shipped);
    CLevel after;
    ASSERT_TRUE(after.LoadLevelFile(SavedCopy(home).string()));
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

TEST(EditorE2E, AFailedSaveSaysSoAndKeepsTheOldLevel)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_edit_fail_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = dir / "home";
    MakeProgramHome(home);
    const fs::path shippedFile = home / "data" / "level1.dat";
    const std::string old = ReadBytes(shippedFile);
    const fs::path levelFile = SavedCopy(home);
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
    EXPECT_EQ(ReadBytes(shippedFile), old);
    EXPECT_FALSE(fs::exists(levelFile));
    EXPECT_FALSE(fs::exists(levelFile.string() + ".tmp"));

    // 2. The level cannot be written at all (its temporary file's name is
    // taken by a folder): the side bar says "could not save" and the log says
    // why; the old level is untouched.
    fs::create_directories(levelFile.string() + ".tmp");
    const std::string shots = edit + "2500 shot " + (dir / "before.bmp").string() + "\n" + Press(2600, 60) +
                              "2900 shot " + (dir / "after.bmp").string() + "\n3000 quit\n";
    SBrassyRun blocked = RunBrassyScript(home, dir, shots, "blocked", "3");
    EXPECT_EQ(blocked.exitCode, 0);
    EXPECT_EQ(ReadBytes(shippedFile), old);
    EXPECT_FALSE(fs::exists(levelFile));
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

constexpr int kEscape = 1;
constexpr int kF2 = 60;
constexpr int kM = 50;
constexpr int kZ = 44;
constexpr int kY = 21;
constexpr int kControl = 29;
constexpr int kEnter = 28;
constexpr int kF4 = 62;
constexpr int kF5 = 63;
constexpr int kRight = 205;
const std::string kToEditor = Press(100, kEscape) + Click(1600, 360, 385);

// A stroke of the left button through the centres of the given cells, one
// cell every 40 ms from `ms` on.
std::string Drag(int ms, const std::vector<std::pair<int, int>>& cells)
{
    std::ostringstream s;
    s << ms << " mouse " << cells[0].first * 40 + 20 << " " << cells[0].second * 40 + 20 << "\n"
      << ms + 20 << " button left down\n";
    int t = ms + 40;
    for (std::size_t i = 1; i < cells.size(); ++i, t += 40)
        s << t << " mouse " << cells[i].first * 40 + 20 << " " << cells[i].second * 40 + 20 << "\n";
    s << t << " button left up\n";
    return s.str();
}

// Cells along a row or a column, both ends included.
std::vector<std::pair<int, int>> Row(int y, int x0, int x1)
{
    std::vector<std::pair<int, int>> cells;
    for (int x = x0; x <= x1; ++x)
        cells.emplace_back(x, y);
    return cells;
}

std::vector<std::pair<int, int>> Column(int x, int y0, int y1)
{
    std::vector<std::pair<int, int>> cells;
    for (int y = y0; y <= y1; ++y)
        cells.emplace_back(x, y);
    return cells;
}

// Key presses with Control held, 100 ms apart.
std::string WithControl(int ms, int key, int times)
{
    std::string s = std::to_string(ms) + " key " + std::to_string(kControl) + " down\n";
    for (int i = 0; i < times; ++i)
        s += Press(ms + 50 + 100 * i, key);
    return s + std::to_string(ms + 100 + 100 * times) + " key " + std::to_string(kControl) + " up\n";
}

// Clicks on a side-bar button, 150 ms apart.
std::string ClickTimes(int ms, int x, int y, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += Click(ms + 150 * i, x, y);
    return s;
}

TEST(EditorE2E, TwoDragsCrossEachOtherAndAnExistingTrack)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    const std::string levelFile = (home / "data" / "level1.dat").string();
    CLevel before;
    ASSERT_TRUE(before.LoadLevelFile(levelFile));
    ASSERT_EQ(before.Cell(6, 5).tile, TILE_HORIZONTAL) << "the shipped level changed; pick other cells";

    // Along row 7 on open ground, then down column 6 from row 3 to 8: the
    // second drag crosses the first and the shipped track on row 5.
    const std::string script =
        kToEditor + Drag(2000, Row(7, 3, 9)) + Drag(3000, Column(6, 3, 8)) + Press(4000, kF2) + "4300 quit\n";
    SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);

    CLevel after;
    ASSERT_TRUE(after.LoadLevelFile(SavedCopy(home).string()));
    EXPECT_EQ(after.Cell(6, 7).tile, TILE_CROSSING);
    EXPECT_EQ(after.Cell(6, 5).tile, TILE_CROSSING);
    EXPECT_EQ(after.Cell(6, 5).flags, before.Cell(6, 5).flags) << "the start point there stays";
    // Both new tracks run whole from end to end.
    for (int x = 3; x < 9; ++x)
        EXPECT_TRUE(TileConnects(after.Cell(x, 7).tile, DIR_RIGHT)) << x;
    for (int x = 4; x <= 9; ++x)
        EXPECT_TRUE(TileConnects(after.Cell(x, 7).tile, DIR_LEFT)) << x;
    EXPECT_FALSE(TileConnects(after.Cell(3, 7).tile, DIR_LEFT));
    EXPECT_FALSE(TileConnects(after.Cell(9, 7).tile, DIR_RIGHT));
    for (int y = 3; y < 8; ++y)
        EXPECT_TRUE(TileConnects(after.Cell(6, y).tile, DIR_DOWN)) << y;
    for (int y = 4; y <= 8; ++y)
        EXPECT_TRUE(TileConnects(after.Cell(6, y).tile, DIR_UP)) << y;
    // The shipped track on row 5 still runs through.
    for (int x = 2; x <= 11; ++x)
        EXPECT_TRUE(TileConnects(after.Cell(x, 5).tile, DIR_LEFT) && TileConnects(after.Cell(x, 5).tile, DIR_RIGHT))
            << x;
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(EditorE2E, TenStepsUndoneAndRedoneGiveTheSameFile)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path shipped = fs::path(BRASSY_HOME_DIR) / "data" / "level1.dat";

    // Ten changes: two drags and a click in tile mode; in content mode four
    // notes put down, two start points and one note taken away.
    std::string edits = kToEditor + Drag(2000, Row(7, 3, 9)) + Drag(2500, Column(6, 3, 8)) + Click(3000, 140, 140) +
                        Press(3200, kM);
    for (int x = 2; x <= 5; ++x)
        edits += Click(3400 + 200 * (x - 2), x * 40 + 20, 100);
    edits += Click(4400, 380, 140, "right") + Click(4600, 380, 180, "right") + Click(4800, 100, 60);
    // The new notes and starts lie off the tracks: Enter says save all the same.
    edits += Press(5000, kF2) + Press(5080, kEnter);

    // The same edits in four programs: saved as they are; then nine or ten
    // steps undone and saved; then redone as well and saved again. Undo and
    // redo go by key and by the side-bar button.
    const auto undo = [](int keys) {
        return WithControl(5200, kZ, keys) + ClickTimes(6200, 580, 295, 5) + Press(7200, kF2);
    };
    const std::string redo = WithControl(7400, kY, 5) + ClickTimes(8400, 620, 295, 5) + Press(9400, kF2);
    std::map<std::string, std::string> saved;
    for (const auto& [tag, script] : {std::pair<std::string, std::string>{"edited", edits + "5300 quit\n"},
                                      {"nine", edits + undo(4) + "7400 quit\n"},
                                      {"undone", edits + undo(5) + "7400 quit\n"},
                                      {"redone", edits + undo(5) + redo + "9600 quit\n"}}) {
        const fs::path home = MakeProgramHome(dir / tag);
        SBrassyRun run = RunBrassyScript(home, dir, script, tag);
        EXPECT_EQ(run.exitCode, 0) << tag;
        // Every save after the first writes the copy the first one made.
        saved[tag] = ReadBytes(SavedCopy(home));
        EXPECT_FALSE(fs::exists(SavedCopy(home, 2))) << tag;
    }
    EXPECT_NE(saved["edited"], ReadBytes(shipped));
    EXPECT_NE(saved["nine"], ReadBytes(shipped)) << "one step is left to undo";
    EXPECT_EQ(saved["undone"], ReadBytes(shipped)) << "undone back to the level as loaded";
    EXPECT_EQ(saved["redone"], saved["edited"]);
    if (!HasFailure())
        fs::remove_all(dir);
}

int CountLines(const std::vector<std::string>& log, const std::string& prefix)
{
    int n = 0;
    for (int at = FindLine(log, prefix); at >= 0; at = FindLine(log, prefix, at + 1))
        ++n;
    return n;
}

TEST(EditorE2E, TheCheckMarksANoteNoPlayerCanReach)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    // A note inside the upper loop, on open ground at (4, 3); then F4.
    const std::string script = kToEditor + Press(2000, kM) + Click(2200, 180, 140) + "2500 mouse 300 460\n" +
                               "2600 shot " + (dir / "before.bmp").string() + "\n" + Press(2700, kF4) +
                               "3000 shot " + (dir / "after.bmp").string() + "\n3100 quit\n";
    SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(FindLine(run.log, "Level check: note out of reach at 4,3"), 0);
    EXPECT_EQ(CountLines(run.log, "Level check: "), 1) << "the shipped level has no other problem";

    SShot before, after;
    ASSERT_TRUE(before.Load(dir / "before.bmp"));
    ASSERT_TRUE(after.Load(dir / "after.bmp"));
    // The note's tile is framed in red, on all four sides.
    for (const auto& [x, y] : {std::pair{161, 140}, std::pair{198, 140}, std::pair{180, 121}, std::pair{180, 158}}) {
        const std::uint32_t p = after.Pixel(x, y);
        EXPECT_GE(p >> 16, 0xE0u) << x << "," << y;
        EXPECT_LE((p >> 8) & 0xFF, 0x40u) << x << "," << y;
        EXPECT_NE(p, before.Pixel(x, y));
    }
    // A note the players reach is not marked.
    for (const auto& [x, y] : {std::pair{81, 60}, std::pair{100, 41}})
        EXPECT_EQ(after.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
    // The side bar tells it below the buttons.
    int changed = 0;
    for (int y = 345; y < 445; ++y)
        for (int x = 560; x < 640; ++x)
            changed += before.Pixel(x, y) != after.Pixel(x, y);
    EXPECT_GT(changed, 40);
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(EditorE2E, SavingALevelWithProblemsAsksOnce)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const std::string shipped = ReadBytes(fs::path(BRASSY_HOME_DIR) / "data" / "level1.dat");
    const std::string noteOffTrack = kToEditor + Press(2000, kM) + Click(2200, 180, 140) + Press(2500, kF2);

    // F2 alone only asks: the file stays as it was.
    const fs::path asked = MakeProgramHome(dir / "asked");
    SBrassyRun first = RunBrassyScript(asked, dir, noteOffTrack + "2800 quit\n", "asked");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(CountLines(first.log, "Save asks"), 1);
    EXPECT_FALSE(fs::exists(SavedCopy(asked)));

    // Enter says yes; a second note and F2 save without asking again.
    const fs::path saved = MakeProgramHome(dir / "saved");
    SBrassyRun second = RunBrassyScript(
        saved, dir, noteOffTrack + Press(2700, kEnter) + Click(2900, 220, 140) + Press(3200, kF2) + "3500 quit\n",
        "saved");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(CountLines(second.log, "Save asks"), 1);
    CLevel level;
    ASSERT_TRUE(level.LoadLevelFile(SavedCopy(saved).string()));
    EXPECT_FALSE(fs::exists(SavedCopy(saved, 2))) << "the second save writes the copy the first one made";
    EXPECT_EQ(ReadBytes(saved / "data" / "level1.dat"), shipped);
    EXPECT_TRUE(level.Cell(4, 3).flags & CELL_NOTE);
    EXPECT_TRUE(level.Cell(5, 3).flags & CELL_NOTE);
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(EditorE2E, PlayTestAndComeBackToTheSamePlace)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    // Level 16 has no file: a new, empty level. A track along the top row
    // from (0, 0) to (3, 0), player 1's start at its left end and a note at
    // its right end; then F5.
    std::string make = kToEditor + ClickTimes(2000, 600, 175, 15) + Drag(4500, Row(0, 0, 3)) + Press(5000, kM) +
                       Click(5200, 20, 20, "right") + Click(5400, 140, 20) + "5600 mouse 300 300\n" + Press(5700, kF5);

    // 1. Walking right takes the note: the round is over and the editor is
    // back, on level 16 with the note in place, which F2 saves (as a copy in
    // the player's pack).
    const fs::path walked = MakeProgramHome(dir / "walked");
    SBrassyRun walk =
        RunBrassyScript(walked, dir, make + Press(6500, kRight, 4000) + Press(11000, kF2) + "11300 quit\n", "walked");
    EXPECT_EQ(walk.exitCode, 0);
    const int started = FindLine(walk.log, "Play-test of level 16 started.");
    ASSERT_GE(started, 0);
    const int over = FindLine(walk.log, "Play-test over.", started);
    ASSERT_GT(over, started);
    EXPECT_GT(FindLine(walk.log, "Screen CEditorScreen entered.", over), over);
    EXPECT_LT(FindLine(walk.log, "Level 17 started."), 0);
    CLevel level;
    ASSERT_TRUE(level.LoadLevelFile(SavedCopy(walked).string()));
    EXPECT_EQ(level.Cell(3, 0).flags, static_cast<std::uint32_t>(CELL_NOTE)) << "the play did not take the note away";
    EXPECT_EQ(level.Cell(0, 0).flags, static_cast<std::uint32_t>(CELL_START_P1));
    EXPECT_EQ(level.Cell(1, 0).tile, TILE_HORIZONTAL);

    // 2. Escape comes back as well; the history is kept: Ctrl+Z takes the
    // note away again (content mode still on), and the save asks, as the
    // level then has no notes.
    const fs::path escaped = MakeProgramHome(dir / "escaped");
    SBrassyRun escape = RunBrassyScript(
        escaped, dir, make + Press(6500, kEscape) + WithControl(7000, kZ, 1) + Press(7500, kF2) + Press(7700, kEnter) +
                          Click(8000, 100, 20) + Press(8300, kF2) + "8600 quit\n",
        "escaped");
    EXPECT_EQ(escape.exitCode, 0);
    EXPECT_GT(FindLine(escape.log, "Play-test over.", FindLine(escape.log, "Play-test of level 16 started.")), 0);
    ASSERT_TRUE(level.LoadLevelFile(SavedCopy(escaped).string()));
    EXPECT_EQ(level.Cell(3, 0).flags, 0u);
    EXPECT_EQ(level.Cell(2, 0).flags, static_cast<std::uint32_t>(CELL_NOTE)) << "a click after coming back puts a note";
    if (!HasFailure())
        fs::remove_all(dir);
}

// Pixels of a cell that differ between two screenshots.
int CellChanges(const SShot& a, const SShot& b, int cellX, int cellY)
{
    int changed = 0;
    for (int y = cellY * 40; y < cellY * 40 + 40; ++y)
        for (int x = cellX * 40; x < cellX * 40 + 40; ++x)
            changed += a.Pixel(x, y) != b.Pixel(x, y);
    return changed;
}

// Every shipped level file of the home is as the build made it.
void ExpectShippedLevelsUntouched(const fs::path& home)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BRASSY_HOME_DIR) / "data"))
        if (entry.path().extension() == ".dat" && entry.path().filename().string().find("level") != std::string::npos) {
            ++files;
            EXPECT_EQ(ReadBytes(home / "data" / entry.path().filename()), ReadBytes(entry.path())) << entry.path();
        }
    EXPECT_GT(files, 10);
}

constexpr int kPacksButtonY = 355;

TEST(EditorE2E, APackOfTwoLevelsIsPlayedInOrderFromTheTitle)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    // In the editor: Packs, a new pack "Road Trip" (Enter makes it), Escape
    // closes the window. Level 1: a track from (3, 5) to (5, 5), player 1's
    // start at its left end, a note at its right end, F2. Next: level 2, a
    // track down column 7 from row 2 to row 6, start on top, note at the
    // bottom, F2. Then the main menu.
    std::string script = kToEditor + Click(2000, 600, kPacksButtonY) + "2300 char Road Trip\n" + Press(2500, kEnter) +
                         Press(2700, kEscape);
    script += Drag(3000, Row(5, 3, 5)) + Press(3400, kM) + Click(3600, 140, 220, "right") + Click(3800, 220, 220) +
              Press(4000, kF2);
    script += Click(4200, 600, 175) + Press(4400, kM) + Drag(4600, Column(7, 2, 6)) + Press(5000, kM) +
              Click(5200, 300, 100, "right") + Click(5400, 300, 260) + Press(5600, kF2) + Click(5800, 600, 465);
    // Options: the level pack list, its second row ("Road Trip"), the main
    // menu; Play; a look at level 1, right until its note is taken, a look
    // at the next level.
    script += Click(6500, 450, 385) + Click(7000, 580, 170) + Click(7300, 300, 207) + Click(7800, 550, 455);
    script += Click(8500, 40, 385) + "9000 shot " + (dir / "one.bmp").string() + "\n" + "9200 key 205 down\n" +
              "11000 key 205 up\n11500 shot " + (dir / "two.bmp").string() + "\n11600 quit\n";
    SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);

    // The pack is in the player's own folder, its levels numbered in the
    // order they were made.
    const fs::path pack = home / "levels" / "Road Trip";
    CLevel one, two;
    ASSERT_TRUE(one.LoadLevelFile((pack / "level1.dat").string()));
    ASSERT_TRUE(two.LoadLevelFile((pack / "level2.dat").string()));
    EXPECT_FALSE(fs::exists(pack / "level3.dat"));
    EXPECT_EQ(one.Cell(3, 5).flags, static_cast<std::uint32_t>(CELL_START_P1));
    EXPECT_EQ(one.Cell(5, 5).flags, static_cast<std::uint32_t>(CELL_NOTE));
    EXPECT_EQ(two.Cell(7, 2).flags, static_cast<std::uint32_t>(CELL_START_P1));
    EXPECT_EQ(two.Cell(7, 6).flags, static_cast<std::uint32_t>(CELL_NOTE));
    ExpectShippedLevelsUntouched(home);
    // The choice is kept in the configuration.
    EXPECT_NE(ReadBytes(home / "data" / "config.xml").find("<LevelPack>Road Trip</LevelPack>"), std::string::npos);

    // Level 1 of the pack was won with one note, and level 2 followed.
    const int first = FindLine(run.log, "Level 1 started.");
    ASSERT_GE(first, 0);
    EXPECT_GT(FindLine(run.log, "Level 2 started.", first), first);
    EXPECT_LT(FindLine(run.log, "Level 2 could not be started."), 0);
    SShot before, after;
    ASSERT_TRUE(before.Load(dir / "one.bmp"));
    ASSERT_TRUE(after.Load(dir / "two.bmp"));
    // The pack's second level, not its first again nor a shipped one: the
    // row's track has gone from (4, 5) and the column's is at (7, 4).
    EXPECT_GT(CellChanges(before, after, 4, 5), 200);
    EXPECT_GT(CellChanges(before, after, 7, 4), 200);
    EXPECT_EQ(CellChanges(before, after, 10, 10), 0) << "open ground in both";

    // The next start of the game keeps the choice, and hot seat plays the
    // pack too: its first level as the single-player game showed it.
    SBrassyRun hotSeat = RunBrassyScript(home, dir,
                                         Press(100, kEscape) + Click(1600, 120, 385) + Click(2500, 50, 455) +
                                             "3000 shot " + (dir / "hotseat.bmp").string() + "\n3100 quit\n",
                                         "hotseat");
    EXPECT_EQ(hotSeat.exitCode, 0);
    EXPECT_GE(FindLine(hotSeat.log, "Level 1 started."), 0);
    SShot seat;
    ASSERT_TRUE(seat.Load(dir / "hotseat.bmp"));
    for (const auto& [x, y] : {std::pair{4, 5}, std::pair{7, 4}, std::pair{10, 10}})
        EXPECT_EQ(CellChanges(before, seat, x, y), 0) << x << "," << y;
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(EditorE2E, ShippedLevelsSavedAsCopiesAndOrderedInThePack)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    // F2 on shipped level 1 makes the pack "My Levels" with its copy, and the
    // editor goes on in the pack; Set goes back to the shipped levels, Next
    // and F2 copy level 2, and so level 3. (Enter answers a save question,
    // should a shipped level have a problem.)
    std::string script = kToEditor + Press(2000, kF2) + Press(2100, kEnter);
    script += Click(2300, 600, 265) + Click(2500, 600, 175) + Press(2700, kF2) + Press(2800, kEnter);
    script += Click(3000, 600, 265) + Click(3200, 600, 175) + Press(3400, kF2) + Press(3500, kEnter);
    // Packs: "Earlier" makes level 3 the second; Escape; Prev to level 1;
    // Packs: "Remove" twice takes it out.
    script += Click(3700, 600, kPacksButtonY) + Click(3900, 180, 175) + Press(4100, kEscape) + Click(4300, 600, 145);
    script += Click(4500, 600, kPacksButtonY) + Click(4700, 380, 175) + "4850 shot " + (dir / "asks.bmp").string() +
              "\n" + Click(4900, 380, 175) + "5100 shot " + (dir / "removed.bmp").string() + "\n5200 quit\n";
    SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_GE(FindLine(run.log, "Shipped level " + std::to_string(n) + " saved as level " + std::to_string(n) +
                                        " of pack \"My Levels\"."),
                  0)
            << n;
    EXPECT_GE(FindLine(run.log, "Level moved to 2 in pack \"My Levels\"."), 0);
    EXPECT_GE(FindLine(run.log, "Level 1 removed from pack \"My Levels\"."), 0);

    const fs::path shipped = fs::path(BRASSY_HOME_DIR) / "data";
    EXPECT_EQ(ReadBytes(SavedCopy(home, 1)), ReadBytes(shipped / "level3.dat"));
    EXPECT_EQ(ReadBytes(SavedCopy(home, 2)), ReadBytes(shipped / "level2.dat"));
    EXPECT_FALSE(fs::exists(SavedCopy(home, 3)));
    ExpectShippedLevelsUntouched(home);
    if (!HasFailure())
        fs::remove_all(dir);
}

TEST(EditorE2E, AChosenPackThatIsGoneFallsBackToTheShippedLevels)
{
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    std::ofstream(home / "data" / "config.xml") << "<Options><LevelPack>Gone</LevelPack></Options>";
    // Play, Escape back to the title.
    const std::string script = Press(100, kEscape) + Click(1600, 40, 385) + Press(2500, kEscape) + "3000 shot " +
                               (dir / "title.bmp").string() + "\n3100 quit\n";
    SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);
    const int fallback = FindLine(run.log, "Level pack \"Gone\" not found; the shipped levels are played.");
    ASSERT_GE(fallback, 0);
    EXPECT_GT(FindLine(run.log, "Level 1 started.", fallback), fallback);
    // The choice is forgotten, and the title tells why on its bottom line.
    const std::string config = ReadBytes(home / "data" / "config.xml");
    EXPECT_EQ(config.find("Gone"), std::string::npos) << config;
    SShot title;
    ASSERT_TRUE(title.Load(dir / "title.bmp"));
    int bright = 0;
    for (int y = 466; y < 478; ++y)
        for (int x = 100; x < 540; ++x)
            bright += (title.Pixel(x, y) & 0xFF) > 0xC0 && ((title.Pixel(x, y) >> 16) & 0xFF) > 0xC0;
    EXPECT_GT(bright, 100);
    if (!HasFailure())
        fs::remove_all(dir);
}

// The share of 100 ms windows between `from` and `to` seconds of a captured
// WAV in which something sounds.
double SoundingShare(const fs::path& wav, double from, double to)
{
    const std::string bytes = ReadBytes(wav);
    const auto wave = sound::DecodeWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!wave || wave->format.channels != 2)
        return -1;
    const size_t window = static_cast<size_t>(wave->format.sampleRate / 10) * 2;
    int windows = 0, sounding = 0;
    for (size_t start = static_cast<size_t>(from * 10) * window;
         start + window <= wave->samples.size() && start < static_cast<size_t>(to * 10) * window; start += window) {
        double e = 0;
        for (size_t i = start; i < start + window; ++i)
            e += double(wave->samples[i]) * wave->samples[i];
        ++windows;
        sounding += e / double(window) > 1e-6;
    }
    return windows ? double(sounding) / windows : -1;
}

TEST(EditorE2E, ThePlayTestGivesTheEditorItsMusicBack)
{
    if (CMusicPlayer::FindSoundFont().empty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    const fs::path dir = TestWorkDir("brassy_edit_");
    const fs::path home = MakeProgramHome(dir / "home");
    // Only the music is heard.
    std::ofstream(home / "data" / "config.xml") << "<Options><FXVolume>0</FXVolume></Options>";
    // The title's music plays on in the editor; F5 plays level 1, Escape
    // comes back, and the editor is heard for four more seconds.
    const std::string script = kToEditor + Press(2000, kF5) + Press(3000, kEscape) + "8000 quit\n";
    const fs::path wav = dir / "editor.wav";
    SBrassyRun run = RunBrassyScript(home, dir, script, "run", "7", [&] { setenv("BRASSY_AUDIO_WAV", wav.c_str(), 1); });
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(FindLine(run.log, "Play-test over."), 0);
    EXPECT_GT(SoundingShare(wav, 0.5, 1.9), 0.8) << "the editor before the play-test";
    EXPECT_GT(SoundingShare(wav, 2.2, 2.9), 0.8) << "the play-test";
    EXPECT_GT(SoundingShare(wav, 4.0, 7.8), 0.8) << "the editor after the play-test";
    if (!HasFailure())
        fs::remove_all(dir);
}

}  // namespace
