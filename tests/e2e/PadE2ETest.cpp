// Game controllers in the real game, through SDL's own controller layer: the
// program runs its SDL backend (with SDL's dummy video and audio drivers, so
// no display is needed) and the script plugs in SDL's virtual joysticks as
// stand-ins for pads. The first pad moves player 1 without any set-up, a pad
// plugged in while the game runs is picked up and bound in the options, and
// a mapping from SDL_GAMECONTROLLERCONFIG turns an unknown joystick into a
// pad.

#include "RunBrassy.h"

#include "util/XML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;

class PadE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_pad_");
        home_ = MakeProgramHome(dir_ / "home");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The SDL backend with a real clock; `config` is SDL_GAMECONTROLLERCONFIG.
    SBrassyRun Run(const std::string& script, const std::string& tag, const std::string& config = "")
    {
        const fs::path scriptPath = dir_ / (tag + ".script");
        const fs::path logPath = dir_ / (tag + ".log");
        std::ofstream(scriptPath) << script;
        SBrassyRun run;
        run.exitCode = RunBrassy({BRASSY_BIN, "--home", home_.string(), "--seed", "7", "--script", scriptPath.string(),
                                  "--log", logPath.string()},
                                 [&] {
                                     ::setenv("SDL_VIDEODRIVER", "dummy", 1);
                                     ::setenv("SDL_AUDIODRIVER", "dummy", 1);
                                     // The dummy window never has the focus, and SDL
                                     // drops pad input for a program without it.
                                     ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
                                     if (config.empty())
                                         ::unsetenv("SDL_GAMECONTROLLERCONFIG");
                                     else
                                         ::setenv("SDL_GAMECONTROLLERCONFIG", config.c_str(), 1);
                                 });
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            run.log.push_back(line);
        return run;
    }

    std::string Shot(int ms, const std::string& name) const
    {
        return std::to_string(ms) + " shot " + (dir_ / name).string() + "\n";
    }

    // True when the two shots differ inside the rectangle.
    bool Differs(const std::string& a, const std::string& b, int left, int top, int right, int bottom) const
    {
        SShot first, second;
        EXPECT_TRUE(first.Load(dir_ / a)) << a;
        EXPECT_TRUE(second.Load(dir_ / b)) << b;
        for (int y = top; y < bottom && y < first.height && y < second.height; ++y)
            for (int x = left; x < right && x < first.width && x < second.width; ++x)
                if (first.Pixel(x, y) != second.Pixel(x, y))
                    return true;
        return false;
    }

    fs::path dir_, home_;
};

// The side bar's score line of player 1: it changes only when the figure
// collects or shoots notes, which it cannot do standing still.
constexpr int kScoreLeft = 566, kScoreTop = 38, kScoreRight = 636, kScoreBottom = 52;

TEST_F(PadE2ETest, TheFirstPadsDpadAndStickMovePlayerOneOutOfTheBox)
{
    // No configuration file: the defaults bind the first pad to player 1.
    fs::remove(home_ / "data" / "config.xml");
    const std::string play = "50 pad plug pad Brassy Test Pad\n" + Press(300, kEscape) + Click(2000, 40, 385);
    const SBrassyRun run = Run(play + Shot(4000, "before.bmp") + "4100 pad dpleft 1\n5600 pad dpleft 0\n" +
                                   "5700 pad leftx 32767\n7500 pad leftx 0\n" + Shot(7800, "after.bmp") + "8000 quit\n",
                               "dpad");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(FindLine(run.log, "Pad plugged in: Brassy Test Pad"), 0);
    EXPECT_GE(FindLine(run.log, "Screen CLocalGameScreen entered."), 0);
    EXPECT_TRUE(Differs("before.bmp", "after.bmp", kScoreLeft, kScoreTop, kScoreRight, kScoreBottom))
        << "player 1's score did not change: the figure did not move";

    // The same round without touching the pad leaves the score alone.
    const SBrassyRun still = Run(play + Shot(4000, "before.bmp") + Shot(7800, "after.bmp") + "8000 quit\n", "still");
    EXPECT_EQ(still.exitCode, 0);
    EXPECT_FALSE(Differs("before.bmp", "after.bmp", kScoreLeft, kScoreTop, kScoreRight, kScoreBottom));
}

TEST_F(PadE2ETest, APadPluggedInWhileTheOptionsAreOpenShowsItsNameAndCanBeBound)
{
    fs::remove(home_ / "data" / "config.xml");
    // Options, then the pad arrives; player 1's right row is double-clicked
    // and the pad's B pressed.
    std::string script = Press(300, kEscape) + Click(2000, 450, 385) + Shot(3500, "without.bmp") +
                         "3600 pad plug pad Brassy Test Pad\n" + Shot(4500, "with.bmp");
    script += Click(5000, 150, 366) + Click(5150, 150, 366) + "5600 pad b 1\n5700 pad b 0\n";
    script += "6500 pad unplug\n7500 quit\n";
    const SBrassyRun run = Run(script, "options");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(FindLine(run.log, "Pad plugged in: Brassy Test Pad"), 0);
    EXPECT_GE(FindLine(run.log, "Pad unplugged: Brassy Test Pad"), 0);
    // The pad column of player 1's rows names the pad once it is there.
    EXPECT_TRUE(Differs("without.bmp", "with.bmp", 335, 340, 590, 420));

    CXML xml(false);
    ASSERT_TRUE(xml.Load((home_ / "data" / "config.xml").string()));
    CXMLElement* options = xml.FindElement("Options");
    ASSERT_NE(options, nullptr);
    std::string bound;
    for (CXMLElement* e = options->FirstChild(); e; e = e->NextSibling())
        if (e->GetName() == "PadBinding" && e->GetAttribute("Control") == "Player1Right")
            bound = e->GetText(false);
    EXPECT_EQ(bound, "224") << "player 1 right should be the first pad's button 1 (B)";
}

TEST_F(PadE2ETest, AMappingFromTheEnvironmentMakesAnUnknownJoystickAPad)
{
    const std::string script = "50 pad plug joystick Brassy Stick\n500 pad unplug\n1000 quit\n";
    const SBrassyRun raw = Run(script, "raw");
    EXPECT_EQ(raw.exitCode, 0);
    const int line = FindLine(raw.log, "Joystick plugged in: Brassy Stick (");
    ASSERT_GE(line, 0);
    const std::string& text = raw.log[static_cast<size_t>(line)];
    const std::string guid = text.substr(text.find('(') + 1, 32);

    const SBrassyRun mapped =
        Run(script, "mapped", guid + ",Brassy Stick,a:b2,b:b1,leftx:a0,lefty:a1,dpleft:h0.8,dpright:h0.2,dpup:h0.1,dpdown:h0.4,");
    EXPECT_EQ(mapped.exitCode, 0);
    EXPECT_GE(FindLine(mapped.log, "Pad plugged in: Brassy Stick"), 0);
    EXPECT_GE(FindLine(mapped.log, "Pad unplugged: Brassy Stick"), 0);
    EXPECT_EQ(FindLine(mapped.log, "Joystick plugged in"), -1);
}

}  // namespace
