// Attract mode and the console's replay commands in the real game, headless:
// thirty seconds without input on the title play a recorded game labelled
// "Demo", and a key or a click brings the title back; "replays" lists the
// player's kept games and "replay N" plays one.

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kRight = 205;
constexpr int kSpace = 57;

// Escape skips the splash: the title is there from about 0.1 s.
const std::string kToTitle = Press(100, kEscape);

class AttractE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_attract_");
        home_ = MakeProgramHome(dir_ / "home");
        fs::remove(home_ / "data" / "config.xml");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    SBrassyRun Run(const std::string& script, const std::string& tag)
    {
        SBrassyRun run = RunBrassyScript(home_, dir_, script, tag, "3");
        EXPECT_EQ(run.exitCode, 0) << tag;
        return run;
    }

    std::string Shot(int ms, const std::string& name) const
    {
        return std::to_string(ms) + " shot " + (dir_ / (name + ".bmp")).string() + "\n";
    }

    // Whether the shot shows the playfield's side bar (the game) rather
    // than the title: the side bar is the right 80 pixels.
    static bool LooksDifferent(const SShot& a, const SShot& b, int x0, int y0, int x1, int y1)
    {
        int differing = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                differing += a.Pixel(x, y) != b.Pixel(x, y);
        return differing > (x1 - x0) * (y1 - y0) / 4;
    }

    fs::path dir_;
    fs::path home_;
};

TEST_F(AttractE2ETest, ThirtySecondsWithoutInputPlayTheDemoAndAKeyEndsIt)
{
    // Nothing is touched after the splash: no demo before 30 s of the title,
    // one after it; a key ends it and the title is back.
    SBrassyRun run = Run(kToTitle + Shot(20000, "title") + Shot(29000, "before") + Shot(36000, "demo") +
                             Press(40000, kSpace) + Shot(41500, "back") + "42000 quit\n",
                         "key");
    const int title = FindLine(run.log, "Screen CTitleScreen entered.");
    const int demo = FindLine(run.log, "Screen CDemoScreen entered.", title);
    ASSERT_GE(title, 0);
    ASSERT_GT(demo, title) << testing::PrintToString(run.log);
    EXPECT_GT(FindLine(run.log, "Demo of ", title), title);
    const int left = FindLine(run.log, "Demo left.", demo);
    ASSERT_GT(left, demo);
    EXPECT_GT(FindLine(run.log, "Screen CTitleScreen entered.", left), left);
    // The key that ended the demo did nothing else (Space would pause it).
    EXPECT_EQ(FindLine(run.log, "Screen CLocalGameScreen entered."), -1);

    SShot titleShot, before, demoShot, back;
    ASSERT_TRUE(titleShot.Load(dir_ / "title.bmp"));
    ASSERT_TRUE(before.Load(dir_ / "before.bmp"));
    ASSERT_TRUE(demoShot.Load(dir_ / "demo.bmp"));
    ASSERT_TRUE(back.Load(dir_ / "back.bmp"));
    // At 29 s the title is still there (its monsters move, its background
    // does not); at 36 s the playfield is.
    EXPECT_FALSE(LooksDifferent(titleShot, before, 0, 440, 640, 480));
    EXPECT_TRUE(LooksDifferent(titleShot, demoShot, 0, 0, 640, 480));
    EXPECT_FALSE(LooksDifferent(titleShot, back, 0, 440, 640, 480));
}

TEST_F(AttractE2ETest, InputOnTheTitleRestartsTheWaitAndAClickEndsTheDemo)
{
    // A mouse move at 20 s: nothing by 45 s; the demo by 55 s.
    SBrassyRun waited = Run(kToTitle + "20000 mouse 300 200\n45000 quit\n", "moved");
    EXPECT_EQ(FindLine(waited.log, "Screen CDemoScreen entered."), -1) << testing::PrintToString(waited.log);
    SBrassyRun played = Run(kToTitle + "20000 mouse 300 200\n" + Click(56000, 320, 100) + Shot(57500, "clicked") +
                                "58000 quit\n",
                            "clicked");
    const int demo = FindLine(played.log, "Screen CDemoScreen entered.");
    ASSERT_GE(demo, 0) << testing::PrintToString(played.log);
    const int left = FindLine(played.log, "Demo left.", demo);
    ASSERT_GT(left, demo);
    EXPECT_GT(FindLine(played.log, "Screen CTitleScreen entered.", left), left);
}

TEST_F(AttractE2ETest, TheConsoleListsAndPlaysTheKeptGames)
{
    // Two short rounds leave two replays.
    const std::string round = Click(1600, 40, 385) + Press(2500, kRight, 1500) + Press(6000, kEscape);
    Run(kToTitle + round + "8000 quit\n", "round1");
    Run(kToTitle + round + "8000 quit\n", "round2");
    ASSERT_TRUE(fs::exists(home_ / "replays" / "replay-0002.brr"));

    const std::string open = "2000 key 87 down\n2020 key 87 up\n";
    SBrassyRun run = Run(kToTitle + open + "2200 char replays\r\b\n" + Shot(2600, "list") +
                             "3000 char replay 2\r\b\n" + "3200 key 87 down\n3220 key 87 up\n" + Shot(6000, "playing") +
                             Press(7000, kEscape) + "8000 quit\n",
                         "console");
    const int listed = FindLine(run.log, "2 replays in ");
    ASSERT_GE(listed, 0) << testing::PrintToString(run.log);
    // Number, file, score and level, and how long the game was.
    const std::regex line("[12]  replay-000[12]  [0-9]+ points, level 1, 0:0[0-9]");
    EXPECT_TRUE(std::regex_match(run.log[static_cast<size_t>(listed) + 1], line)) << run.log[static_cast<size_t>(listed) + 1];
    EXPECT_EQ(run.log[static_cast<size_t>(listed) + 1].substr(0, 14), "1  replay-0002");
    EXPECT_EQ(run.log[static_cast<size_t>(listed) + 2].substr(0, 14), "2  replay-0001");
    EXPECT_TRUE(std::regex_match(run.log[static_cast<size_t>(listed) + 2], line)) << run.log[static_cast<size_t>(listed) + 2];
    const int playing = FindLine(run.log, "Playing replay-0001", listed);
    ASSERT_GT(playing, listed);
    const int screen = FindLine(run.log, "Screen CReplayScreen entered.", playing);
    EXPECT_GT(screen, playing);
    EXPECT_GT(FindLine(run.log, "Screen CTitleScreen entered.", screen), screen);

    // A number that names no replay says so.
    SBrassyRun wrong = Run(kToTitle + open + "2200 char replay 7\r\b\n3000 quit\n", "wrong");
    EXPECT_GE(FindLine(wrong.log, "replay N: N is a number from \"replays\" (1 to 2)"), 0)
        << testing::PrintToString(wrong.log);
}

}  // namespace
