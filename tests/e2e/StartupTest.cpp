// Runs the game as a user would start it, headless, with a script, and reads
// what it wrote to its log.

#include "game/Score.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("brassy_e2e_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home" / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs brassy with the script and returns its exit code and log lines.
    SBrassyRun Run(const std::string& script, const std::string& tag = "run")
    {
        return RunBrassyScript(dir_ / "home", dir_, script, tag);
    }

    static int IndexOf(const std::vector<std::string>& log, const std::string& line)
    {
        auto it = std::find(log.begin(), log.end(), line);
        return it == log.end() ? -1 : static_cast<int>(it - log.begin());
    }

    fs::path dir_;
};

const std::string kSplash = "Screen CSplashState entered.";
const std::string kTitle = "Screen CTitleScreen entered.";

TEST_F(StartupTest, SplashGivesWayToTheTitleAfterFiveSecondsOrEscape)
{
    struct Case {
        const char* script;
        bool title;
    } cases[] = {
        {"4900 quit\n", false},                  // not yet five seconds of drawn splash
        {"6000 quit\n", true},                   // five seconds passed
        {"100 key 1 down\n110 key 1 up\n300 quit\n", true},  // Escape
        {"100 key 2 down\n110 key 2 up\n300 quit\n", false}, // any other key does nothing
    };
    for (const auto& c : cases) {
        SBrassyRun r = Run(c.script);
        EXPECT_EQ(r.exitCode, 0) << c.script;
        const int splash = IndexOf(r.log, kSplash);
        const int title = IndexOf(r.log, kTitle);
        EXPECT_GE(splash, 0) << c.script;
        if (c.title)
            EXPECT_GT(title, splash) << c.script;
        else
            EXPECT_EQ(title, -1) << c.script;
        // The title screen is entered once only.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), kTitle), c.title ? 1 : 0) << c.script;
    }
}

TEST_F(StartupTest, SameSeedAndScriptGiveTheSameLog)
{
    const std::string script = "50 mouse 100 100\n100 key 1 down\n120 key 1 up\n400 char hello\n800 quit\n";
    SBrassyRun a = Run(script, "first");
    SBrassyRun b = Run(script, "second");
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    ASSERT_FALSE(a.log.empty());
    EXPECT_EQ(a.log, b.log);
}

TEST_F(StartupTest, ShotSavesThePresentedPage)
{
    const fs::path shot = dir_ / "splash.bmp";
    SBrassyRun r = Run("500 shot " + shot.string() + "\n600 quit\n");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(fs::exists(shot));
    // A 640 x 480 page as a 24-bit picture.
    EXPECT_EQ(fs::file_size(shot), 54u + 640u * 480u * 3u);
}

TEST_F(StartupTest, ExitWritesTheDefaultScoresAndTheConfiguration)
{
    SBrassyRun r = Run("100 quit\n");
    EXPECT_EQ(r.exitCode, 0);
    CScore scores(10, 0, true);
    ASSERT_TRUE(scores.Load((dir_ / "home" / "data" / "scores.dat").string()));
    struct Entry {
        int place;
        int score;
        const char* name;
    } given[] = {{1, 10000, nullptr}, {2, 9000, "presents"}, {3, 8000, "Brassy Blarin'"},
                 {9, 2000, "Can you beat me?"}, {10, 1000, "Or even be #1?"}};
    for (const auto& e : given) {
        EXPECT_EQ(scores.GetScore(e.place), e.score) << e.place;
        if (e.name)
            EXPECT_EQ(scores.GetName(e.place), e.name) << e.place;
        else
            EXPECT_FALSE(scores.GetName(e.place).empty());
    }
    EXPECT_TRUE(fs::exists(dir_ / "home" / "data" / "config.xml"));

    // A table that is there is kept as it is.
    ASSERT_TRUE(scores.SetEntry(1, 123456, "champion"));
    ASSERT_TRUE(scores.Save((dir_ / "home" / "data" / "scores.dat").string()));
    Run("100 quit\n", "again");
    CScore again(10, 0, true);
    ASSERT_TRUE(again.Load((dir_ / "home" / "data" / "scores.dat").string()));
    EXPECT_EQ(again.GetScore(1), 123456);
    EXPECT_EQ(again.GetName(1), "champion");
}

TEST_F(StartupTest, ConfigurationIsWrittenWithAllBindingsAndKeptAcrossRuns)
{
    const fs::path config = dir_ / "home" / "data" / "config.xml";
    auto readConfig = [&] {
        std::ifstream in(config, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    ASSERT_EQ(Run("100 quit\n").exitCode, 0);
    std::string text = readConfig();
    size_t bindings = 0;
    for (size_t at = text.find("<KeyBinding "); at != std::string::npos; at = text.find("<KeyBinding ", at + 1))
        ++bindings;
    EXPECT_EQ(bindings, 20u);
    const char* user = std::getenv("USER");
    if (user && *user) {
        EXPECT_NE(text.find(std::string("<UserName>") + user + "</UserName>"), std::string::npos) << text;
    }

    // Bind player 1's left to another key by hand; the next run keeps it.
    const std::string tag = "<KeyBinding Control=\"Player1Left\">";
    size_t start = text.find(tag);
    ASSERT_NE(start, std::string::npos);
    start += tag.size();
    size_t end = text.find('<', start);
    ASSERT_NE(end, std::string::npos);
    const std::string old = text.substr(start, end - start);
    const std::string rebound = old == "40" ? "41" : "40";
    text.replace(start, end - start, rebound);
    std::ofstream(config, std::ios::binary | std::ios::trunc) << text;

    ASSERT_EQ(Run("100 quit\n", "again").exitCode, 0);
    const std::string after = readConfig();
    EXPECT_NE(after.find(tag + rebound + "</KeyBinding>"), std::string::npos) << after;
}

TEST_F(StartupTest, BadArgumentsAreRefused)
{
    const std::string bin = BRASSY_BIN;
    for (const char* args : {"--headless --seed", "--headless --seed -3", "--headless --seed 12x",
                             "--headless --script /nonexistent/brassy.script"}) {
        std::string command = bin + " " + args + " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    }
}

}  // namespace
