// Whole pages of the real game, headless, against golden pictures: the round
// results of a hot-seat Deathmatch that nobody won, and the message a player
// finds on the title after being dropped there. BRASSY_UPDATE_GOLDENS=1
// rewrites them on purpose.

#include "RunBrassy.h"

#include "../support/GoldenPng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kBackspace = 14;

const std::string kGoldenDir = std::string(BRASSY_SOURCE_DIR) + "/tests/e2e/golden/";

class GoldenE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_golden_");
        home_ = dir_ / "home";
        MakeProgramHome(home_);
        // The title's ticker shows the default table.
        fs::remove(home_ / "data" / "scores.dat");
        fs::remove(home_ / "data" / "config.xml");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the script, whose last shot is `shot`, and compares that picture.
    void ExpectGolden(const std::string& script, const fs::path& shot, const std::string& golden)
    {
        const SBrassyRun run = RunBrassyScript(home_, dir_, script);
        EXPECT_EQ(run.exitCode, 0);
        SShot bmp;
        ASSERT_TRUE(bmp.Load(shot));
        SPicture actual;
        actual.width = bmp.width;
        actual.height = bmp.height;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) {
                const std::uint32_t p = bmp.Pixel(x, y);
                actual.rgb.push_back(std::uint8_t(p >> 16));
                actual.rgb.push_back(std::uint8_t(p >> 8));
                actual.rgb.push_back(std::uint8_t(p));
            }
        int differing = 0;
        const std::string actualName = golden + "_actual.png";
        const EGolden result = MatchGolden(kGoldenDir + golden + ".png", actual, actualName, differing);
        if (result == EGolden::Rewritten)
            GTEST_SKIP() << "golden rewritten: " << golden;
        ASSERT_NE(result, EGolden::Missing) << "missing golden " << golden;
        EXPECT_EQ(result, EGolden::Same) << differing << " pixels differ; actual written to " << actualName;
    }

    fs::path dir_;
    fs::path home_;
};

TEST_F(GoldenE2ETest, ResultsOfADeathmatchNobodyWon)
{
    // Three players, no monsters, a one-minute limit and nobody moving: all
    // share first place with no frags. The names show the cap and the odd
    // characters kept as typed; each player is a team of their own.
    std::string script = Press(100, kEscape) + Click(1600, 120, 385) + Click(2000, 420, 95);
    const std::string names[3] = {"Ann", "<Bo & \"Cy\" 99%>", "WWWWWWWWWWWWWWWWWWWW"};
    int t = 2300;
    for (int n = 1; n <= 3; ++n) {
        script += Click(t, 265, 125 + 30 * n);
        t += 200;
        for (int k = 0; k < 8; ++k, t += 60)
            script += Press(t, kBackspace);
        script += std::to_string(t) + " char " + names[n - 1] + "\n";
        t += 200;
    }
    script += Click(t, 300, 300) + Click(t + 300, 160, 335);  // Deathmatch
    script += Click(t + 600, 300, 345);                       // no monsters
    script += Click(t + 900, 280, 415) + std::to_string(t + 1100) + " char 1\n";  // one minute
    script += Click(t + 1300, 50, 455);                                           // Start!
    const fs::path shot = dir_ / "results.bmp";
    script += "75000 mouse 300 470\n76000 shot " + shot.string() + "\n76500 quit\n";
    ExpectGolden(script, shot, "results");
}

TEST_F(GoldenE2ETest, MessageOnTheTitleAfterALevelCouldNotStart)
{
    for (const auto& entry : fs::directory_iterator(home_ / "data"))
        if (entry.path().filename().string().rfind("level", 0) == 0)
            fs::remove(entry.path());
    const fs::path shot = dir_ / "landing.bmp";
    ExpectGolden(Press(100, kEscape) + Click(1600, 40, 385) + "2000 mouse 600 200\n3500 shot " + shot.string() +
                     "\n3600 quit\n",
                 shot, "landing");
}

}  // namespace
