// Opens the console in the real game, headless, types two lines and reads
// the answer off the picture the game showed.

#include "frame/ConsoleFont.h"
#include "graphics/GfxPage.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Bmp {
    int width = 0, height = 0;
    std::vector<uint8_t> data;  // 24-bit rows, bottom-up, padded to 4 bytes
    bool Load(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
            return false;
        auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
        };
        width = static_cast<int>(u32(18));
        height = static_cast<int>(u32(22));
        const uint32_t offset = u32(10);
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || file[28] != 24)
            return false;
        const size_t need = offset + static_cast<size_t>(Pitch()) * static_cast<size_t>(height);
        if (file.size() < need)
            return false;
        data.assign(file.begin() + offset, file.begin() + static_cast<long>(need));
        return true;
    }
    int Pitch() const { return (width * 3 + 3) & ~3; }
    // True for a light pixel (the console's ink), false for shadow and cell.
    bool Light(int x, int y) const
    {
        const uint8_t* p = &data[static_cast<size_t>(height - 1 - y) * Pitch() + static_cast<size_t>(x) * 3];
        return p[0] > 160 && p[1] > 160 && p[2] > 160;
    }
};

// Whether the shot shows the text as a console line at (x, y).
bool ShowsText(const Bmp& shot, int x, int y, const std::string& text)
{
    CWinGPage reference;
    const int w = static_cast<int>(text.size()) * CConsoleGlyphs::kCellWidth;
    if (!reference.Create(w, CConsoleGlyphs::kCellHeight, 32))
        return false;
    CConsoleGlyphs glyphs;
    if (!glyphs.Create(32))
        return false;
    glyphs.DrawText(reference, 0, 0, text);
    if (x + w > shot.width || y + CConsoleGlyphs::kCellHeight > shot.height)
        return false;
    for (int j = 0; j < CConsoleGlyphs::kCellHeight; ++j)
        for (int i = 0; i < w; ++i) {
            const uint32_t v = reference.GetPixel(i, j) & 0xFFFFFF;
            const bool light = (v & 0xFF) > 160 && ((v >> 8) & 0xFF) > 160 && ((v >> 16) & 0xFF) > 160;
            if (light != shot.Light(x + i, y + j))
                return false;
        }
    return true;
}

int RunGame(const fs::path& dir, const std::string& script)
{
    const fs::path scriptPath = dir / "run.script";
    std::ofstream(scriptPath) << script;
    std::vector<std::string> args = {BRASSY_BIN, "--headless", "--home", (dir / "home").string(), "--seed", "7",
                                     "--script", scriptPath.string(), "--log", (dir / "run.log").string()};
    return RunBrassy(std::move(args));
}

TEST(ConsoleE2E, SetAndShowAVariable)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "brassy_e2e_console";
    fs::remove_all(dir);
    fs::create_directories(dir / "home" / "data");
    const fs::path shot = dir / "console.bmp";
    // Character 13 is what the window delivers for Enter; a backspace ends
    // each char line so that the script keeps its trailing carriage return.
    const std::string script = "300 key 87 down\n"
                               "320 key 87 up\n"
                               "500 char set x 5\r\b\n"
                               "700 char set x\r\b\n"
                               "900 shot " + shot.string() + "\n"
                               "1000 quit\n";
    EXPECT_EQ(RunGame(dir, script), 0);
    Bmp bmp;
    ASSERT_TRUE(bmp.Load(shot));
    // Output lines run down from y = 4, 15 pixels apart, starting at x = 4.
    int answer = -1, echo = -1;
    for (int row = 0; 4 + row * 15 + 15 <= bmp.height; ++row) {
        if (answer < 0 && ShowsText(bmp, 4, 4 + row * 15, "x=5"))
            answer = row;
        if (echo < 0 && ShowsText(bmp, 4, 4 + row * 15, ">set x 5"))
            echo = row;
    }
    EXPECT_GE(echo, 0);
    EXPECT_EQ(answer, echo + 2);  // after ">set x 5" and ">set x"
    fs::remove_all(dir);
}

}  // namespace
