// The screenshot key of the real game: F12 writes the page at twice its size
// as a PNG into the screenshots folder, under the next free name, and says
// where in the log (and the console); F3's screen dump goes to the same
// folder.

#include "RunBrassy.h"

#include "../support/GoldenPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kF3 = 61;
constexpr int kF12 = 88;

TEST(ScreenshotE2ETest, F12SavesThePageTwiceItsSizeAsPngInTheScreenshotsFolder)
{
    const fs::path dir = TestWorkDir("brassy_screenshot_");
    const fs::path home = MakeProgramHome(dir / "home");
    // The options screen stands still, so the page F12 takes is the one the
    // script's shot saves a moment later.
    const std::string script = Press(100, kEscape) + Click(1600, 450, 385) + Press(3000, kF12) +
                               "3300 shot " + (dir / "page.bmp").string() + "\n" + Press(3500, kF12) +
                               Press(3700, kF3) + "4200 quit\n";
    const SBrassyRun run = RunBrassyScript(home, dir, script);
    EXPECT_EQ(run.exitCode, 0);

    const fs::path folder = home / "screenshots";
    const fs::path first = folder / "brassy-0001.png";
    EXPECT_GE(FindLine(run.log, "Screenshot saved to " + first.string()), 0);
    EXPECT_GE(FindLine(run.log, "Screenshot saved to " + (folder / "brassy-0002.png").string()), 0);
    EXPECT_GE(FindLine(run.log, "Screen dump saved to " + (folder / "shot.vez").string()), 0);
    EXPECT_TRUE(fs::is_regular_file(folder / "shot.vez"));

    SPicture png;
    ASSERT_TRUE(ReadPng(first.string(), png)) << first;
    SShot page;
    ASSERT_TRUE(page.Load(dir / "page.bmp"));
    ASSERT_EQ(png.width, 2 * page.width);
    ASSERT_EQ(png.height, 2 * page.height);
    // Every page pixel is a 2 x 2 block of its colour. The two writers widen
    // 5-bit channels a little differently, by at most 1.
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const std::uint32_t expected = page.Pixel(x / 2, y / 2);
            const std::uint8_t* p = &png.rgb[(std::size_t(y) * std::size_t(png.width) + std::size_t(x)) * 3];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int((expected >> (16 - 8 * c)) & 0xFF)) > 1)
                    ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    fs::remove_all(dir);
}

}  // namespace
