#include "frame/AppPath.h"
#include "frame/UserFolders.h"
#include "frame/CommandLine.h"
#include "frame/Console.h"
#include "frame/ConsoleFont.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "frame/FrameTiming.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAtSpacesAndKeepsQuotedGroups)
{
    EXPECT_EQ(SplitCommandLine("brassy  -f \"my dir/a b\" x\"y z\"w"),
              (Args{"brassy", "-f", "my dir/a b", "xy zw"}));
    EXPECT_EQ(SplitCommandLine("   "), Args{});
    EXPECT_EQ(SplitCommandLine("\"\" a"), Args{"a"});
    EXPECT_EQ(SplitCommandLine(JoinCommandLine({"a b", "c"})), (Args{"a b", "c"}));
}

TEST(CommandLine, SwitchesNeedADashOrSlashAndTheExactRest)
{
    const Args args = SplitCommandLine("brassy /w -fast \"-x y\"");
    EXPECT_TRUE(HasSwitch(args, "w"));
    EXPECT_FALSE(HasSwitch(args, "f"));
    EXPECT_TRUE(HasSwitch(args, "fast"));
    EXPECT_TRUE(HasSwitch(args, "x y"));
    EXPECT_FALSE(HasSwitch(args, "brassy"));
}

TEST(AppPath, ReleaseAndDebugDirectoriesUseTheirParent)
{
    struct Case {
        const char* dir;
        const char* data;
    } cases[] = {
        {"/opt/game/", "/opt/game/"},
        {"/opt/game/release/", "/opt/game/"},
        {"/opt/game/DEBUG/", "/opt/game/"},
        {"/opt/game/ReLeAsE/", "/opt/game/"},
        {"/opt/game/releases/", "/opt/game/releases/"},
        {"debug/", "debug/"},  // too short to have a parent
        {"/x/debug/", "/x/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDirectoryFor(c.dir), c.data) << c.dir;
}

TEST(AppPath, PutsTheProgramDirectoryInFrontAndTurnsBackslashes)
{
    platform::SetProgramDirectory("/tmp/brassy-home/Debug");
    EXPECT_EQ(MakeAppPath("data\\%s.xml", "Classic"), "/tmp/brassy-home/data/Classic.xml");
    platform::SetProgramDirectory("/tmp/brassy-home");
    EXPECT_EQ(MakeAppPath("images\\tiles.vez"), "/tmp/brassy-home/images/tiles.vez");
    platform::SetProgramDirectory("");
}

// Which folders a run uses: a build folder keeps everything beside its data,
// an installed tree (bin/ beside share/brassy/) and a folder the player
// cannot write send the player's files to the XDG folders of their home.
TEST(AppPath, FoldersForBuildInstalledAndHomeRuns)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("brassy-folders-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "build/data");
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/brassy/data");
    const std::string build = (root / "build").string() + "/";
    const std::string bin = (root / "prefix/bin").string() + "/";
    const std::string share = bin + "../share/brassy/";
    struct Case {
        std::string programDir;
        bool programSet;
        const char* home;
        const char* xdgData;
        const char* xdgConfig;
        bool perUser;
        std::string data, user, config;
    } cases[] = {
        {build, false, "/home/ann", "", "", false, build, build, build},
        {build, true, "/home/ann", "", "", false, build, build, build},
        {bin, false, "/home/ann", "", "", true, share, "/home/ann/.local/share/brassy/", "/home/ann/.config/brassy/"},
        {bin, false, "/home/ann/", "/xdg/data", "/xdg/conf/", true, share, "/xdg/data/brassy/", "/xdg/conf/brassy/"},
        // A relative XDG value does not count.
        {bin, false, "/home/ann", "rel/data", "rel/conf", true, share, "/home/ann/.local/share/brassy/",
         "/home/ann/.config/brassy/"},
        // --home on an installed tree: the named folder, as always.
        {bin, true, "/home/ann", "", "", false, bin, bin, bin},
    };
    for (const Case& c : cases) {
        const SAppFolders f = AppFoldersFor(c.programDir, c.programSet, c.home, c.xdgData, c.xdgConfig);
        EXPECT_EQ(f.perUser, c.perUser) << c.programDir;
        EXPECT_EQ(f.data, c.data) << c.programDir;
        EXPECT_EQ(f.user, c.user) << c.programDir;
        EXPECT_EQ(f.config, c.config) << c.programDir;
    }
    if (::geteuid() != 0) {  // root writes anywhere
        fs::permissions(root / "build", fs::perms::owner_write, fs::perm_options::remove);
        const SAppFolders f = AppFoldersFor(build, false, "/home/ann", "", "");
        EXPECT_TRUE(f.perUser);
        EXPECT_EQ(f.data, build);
        EXPECT_EQ(f.user, "/home/ann/.local/share/brassy/");
        fs::permissions(root / "build", fs::perms::owner_write, fs::perm_options::add);
    }

    // The player's own copy of a level is read first; the shipped one
    // otherwise. Their files drop the "data/" of the program folder.
    SAppFolders installed = AppFoldersFor(bin, false, (root / "home").string(), "", "");
    std::ofstream(root / "prefix/share/brassy/data/level1.dat") << "shipped";
    EXPECT_EQ(FindUserOrAppPathIn(installed, "data/level1.dat"), share + "data/level1.dat");
    EXPECT_EQ(UserPathIn(installed, "data/level1.dat"), installed.user + "level1.dat");
    fs::create_directories(installed.user);
    std::ofstream(installed.user + "level1.dat") << "own";
    EXPECT_EQ(FindUserOrAppPathIn(installed, "data/level1.dat"), installed.user + "level1.dat");
    EXPECT_EQ(FindUserOrAppPathIn(installed, "data/level2.dat"), share + "data/level2.dat");
    const SAppFolders portable = AppFoldersFor(build, false, "/home/ann", "", "");
    EXPECT_EQ(UserPathIn(portable, "data/scores.dat"), build + "data/scores.dat");
    fs::remove_all(root);
}

TEST(FrameLock, SleepArithmetic)
{
    struct Case {
        int fps;
        float dt;
        bool wait;
        uint32_t sleep;
    } cases[] = {
        {80, 0.0f, true, 12},      // 1000 div 80 = 12
        {80, 0.0051f, true, 6},    // 12 - 5.1 truncated
        {80, 0.012f, true, 0},     // 12.0 .. 12.5 ms: due soon, no sleep
        {80, 0.0124f, true, 0},
        {80, 0.0125f, false, 0},   // a whole frame has passed
        {80, 0.5f, false, 0},
        {60, 0.001f, true, 15},    // 16 - 1
        {0, 0.0f, false, 0},       // no lock
    };
    for (const auto& c : cases) {
        uint32_t sleep = 99;
        EXPECT_EQ(FrameLockWait(c.fps, c.dt, sleep), c.wait) << c.fps << " " << c.dt;
        EXPECT_EQ(sleep, c.sleep) << c.fps << " " << c.dt;
    }
}

// Runs the scheduler against a clock that stands still during the pass;
// times in microseconds.
int Pass(int64_t& reference, int64_t now, int maxUpdates, int stopAfter = -1)
{
    int ticks = 0;
    return RunFixedSteps(
        reference, 50, [now] { return now; }, [maxUpdates] { return maxUpdates; },
        [&] { return ++ticks != stopAfter; });
}

TEST(TickScheduler, BurstOfMaxUpdatesThenReferenceJumpsToNow)
{
    int64_t reference = 0;
    EXPECT_EQ(Pass(reference, 1000000, 20), 20);  // first pass after start-up
    EXPECT_EQ(reference, 1000000);
    EXPECT_EQ(Pass(reference, 1000000, 20), 0);   // clock unchanged
    EXPECT_EQ(Pass(reference, 1012000, 20), 20);  // 12 ms later
    EXPECT_EQ(reference, 1012000);
    EXPECT_EQ(Pass(reference, 9000000, 20), 20);  // a long stall still runs 20
    EXPECT_EQ(Pass(reference, 9001000, 5), 5);    // the limit is read each pass
}

TEST(TickScheduler, AdvancesTheReferenceByTheStepWhileUnderTheLimit)
{
    int64_t reference = 100000;
    EXPECT_EQ(Pass(reference, 100200, 20), 3);
    EXPECT_EQ(reference, 100150);
}

TEST(TickScheduler, QuitStopsTheBurst)
{
    int64_t reference = 0;
    EXPECT_EQ(Pass(reference, 500000, 20, 3), 3);
    EXPECT_EQ(reference, 150);
}

TEST(TickScheduler, KeepsTwentyTicksAMillisecondAfterHoursOfRunning)
{
    // Loop passes 2 ms apart, from 0 s, 10 min, 20 min and 5 h after
    // start-up: always 20 ticks a millisecond, never the limit's burst.
    for (int64_t start : {int64_t{0}, int64_t{600000000}, int64_t{1200000000}, int64_t{18000000000}}) {
        int64_t reference = start;
        int ticks = 0;
        for (int ms = 2; ms <= 100; ms += 2)
            ticks += Pass(reference, start + ms * 1000, 100);
        EXPECT_EQ(ticks, 1999) << start;  // the first pass ends a step short
    }
}

TEST(FpsCounter, CountsFramesPerWholeSecond)
{
    CFpsCounter fps;
    for (int i = 0; i < 25; ++i)
        fps.Frame(0.1f);
    // Seconds complete on the 11th and 21st frame.
    EXPECT_FLOAT_EQ(fps.Fps(), 10.0f);
}

class RecordingConsole : public CConsole {
public:
    void HandleCommand(const std::string& line) override { executed.push_back(line); }
    std::vector<std::string> executed;
};

TEST(Console, KeepsTheNewest49Lines)
{
    CConsole console;
    for (int i = 1; i <= 60; ++i)
        console.Print("line %d", i);
    ASSERT_EQ(console.OutputLines().size(), 49u);
    EXPECT_EQ(console.OutputLines().front(), "line 12");
    EXPECT_EQ(console.OutputLines().back(), "line 60");
}

TEST(Console, EditLineRules)
{
    RecordingConsole console;
    console.TypeChar(8);   // backspace on an empty line
    console.TypeChar(13);  // enter on an empty line
    EXPECT_TRUE(console.OutputLines().empty());
    EXPECT_TRUE(console.executed.empty());

    for (int i = 0; i < 201; ++i)
        console.TypeChar('a');
    EXPECT_EQ(console.EditLine().size(), 200u);
    console.TypeChar(8);
    console.TypeChar(7);  // control characters are not typed
    EXPECT_EQ(console.EditLine().size(), 199u);

    std::string line = console.EditLine();
    console.TypeChar(13);
    EXPECT_EQ(console.OutputLines().back(), ">" + line);
    EXPECT_EQ(console.executed, std::vector<std::string>{line});
    EXPECT_TRUE(console.EditLine().empty());
    console.RecallLastLine();
    EXPECT_EQ(console.EditLine(), line);
}

TEST(Console, BlankLinesAreNotExecuted)
{
    RecordingConsole console;
    console.Execute(nullptr);
    console.Execute("   ");
    console.Execute(" set x");
    EXPECT_EQ(console.executed, std::vector<std::string>{" set x"});
}

}  // namespace

namespace {

TEST(ConsoleGlyphs, RenderWhiteLettersWithAShadowOnBlackCells)
{
    CConsoleGlyphs glyphs;
    ASSERT_TRUE(glyphs.Create(16));  // a 16-bit window page stores 5-5-5
    const CImage* t = glyphs.Glyph('T');
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), CConsoleGlyphs::kCellWidth);
    EXPECT_EQ(t->GetHeight(), CConsoleGlyphs::kCellHeight);
    // T: a full top bar, then the stem in the middle column, doubled.
    EXPECT_EQ(t->GetPixel(0, 0), 0x7FFFu);
    EXPECT_EQ(t->GetPixel(9, 1), 0x7FFFu);
    EXPECT_EQ(t->GetPixel(4, 13), 0x7FFFu);
    EXPECT_EQ(t->GetPixel(0, 5), 0u);
    // The shadow one pixel down-right of the stem.
    const uint32_t shadow = (2 << 10) | (2 << 5) | 2;
    EXPECT_EQ(t->GetPixel(6, 14), shadow);
    // Codes without a letter are empty cells; code 0 has no glyph.
    ASSERT_NE(glyphs.Glyph(7), nullptr);
    EXPECT_EQ(glyphs.Glyph(7)->GetPixel(0, 0), 0u);
    EXPECT_EQ(glyphs.Glyph(0), nullptr);
    EXPECT_NE(CConsoleGlyphs::Rows(0xF6), nullptr);  // the console's own texts use umlauts
}

TEST(ConsoleGlyphs, DrawTextAdvancesOneCellPerCharacterAndClips)
{
    CConsoleGlyphs glyphs;
    ASSERT_TRUE(glyphs.Create(16));
    CWinGPage page;
    ASSERT_TRUE(page.Create(40, 20, 16));
    EXPECT_EQ(glyphs.DrawText(page, 4, 2, "TT"), 4 + 2 * CConsoleGlyphs::kCellWidth);
    EXPECT_EQ(page.GetPixel(4, 2), 0x7FFFu);
    EXPECT_EQ(page.GetPixel(4 + CConsoleGlyphs::kCellWidth, 2), 0x7FFFu);
    // Text running off the page is cut at its edge.
    EXPECT_EQ(glyphs.DrawText(page, 30, 10, "TTT"), 30 + 3 * CConsoleGlyphs::kCellWidth);
}

}  // namespace
