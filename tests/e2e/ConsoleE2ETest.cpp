// Opens the console in the real game, headless, types two lines and reads
// the answer off the picture the game showed.

#include "frame/ConsoleFont.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// True for a light colour (the console's ink), false for shadow and cell.
bool Light(std::uint32_t rgb)
{
    return (rgb & 0xFF) > 160 && ((rgb >> 8) & 0xFF) > 160 && ((rgb >> 16) & 0xFF) > 160;
}

// Whether the shot shows the text as a console line at (x, y).
bool ShowsText(const SShot& shot, int x, int y, const std::string& text)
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
        for (int i = 0; i < w; ++i)
            if (Light(reference.GetPixel(i, j) & 0xFFFFFF) != Light(shot.Pixel(x + i, y + j)))
                return false;
    return true;
}

int RunGame(const fs::path& dir, const std::string& script)
{
    return RunBrassyScript(dir / "home", dir, script).exitCode;
}

// Opens the console with F11 and types the line; Enter is character 13, and a
// backspace ends each char line so that the script keeps the carriage return.
std::string OpenConsoleAndType(int ms, const std::string& line)
{
    return std::to_string(ms) + " key 87 down\n" + std::to_string(ms + 20) + " key 87 up\n" +
           std::to_string(ms + 200) + " char " + line + "\r\b\n";
}

// Row of the console overlay (15 pixels apart from y = 4) that shows the
// text, or -1.
int RowShowing(const SShot& shot, const std::string& text)
{
    for (int row = 0; 4 + row * 15 + 15 <= shot.height; ++row)
        if (ShowsText(shot, 4, 4 + row * 15, text))
            return row;
    return -1;
}

TEST(ConsoleE2E, SetAndShowAVariable)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "brassy_e2e_console";
    fs::remove_all(dir);
    MakeProgramHome(dir / "home");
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
    SShot bmp;
    ASSERT_TRUE(bmp.Load(shot));
    const int echo = RowShowing(bmp, ">set x 5");
    const int answer = RowShowing(bmp, "x=5");
    EXPECT_GE(echo, 0);
    EXPECT_EQ(answer, echo + 2);  // after ">set x 5" and ">set x"
    fs::remove_all(dir);
}

TEST(ConsoleE2E, ImagesListsThePicturesTheGameLoaded)
{
    const fs::path images = fs::path(BRASSY_HOME_DIR) / "images";
    const fs::path dir = fs::path(::testing::TempDir()) / "brassy_e2e_console_images";
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::copy(fs::path(BRASSY_HOME_DIR) / "data", dir / "home" / "data", fs::copy_options::recursive);
    fs::create_directories(dir / "home" / "images");
    // The data tree's pictures, all but the tile sheet.
    for (const auto& entry : fs::directory_iterator(images))
        if (entry.path().filename() != "tiles.vez")
            fs::create_symlink(entry.path(), dir / "home" / "images" / entry.path().filename());
    CImage gui;
    ASSERT_TRUE(gui.Load((images / "gui.vez").string()));

    const fs::path shot = dir / "images.bmp";
    ASSERT_EQ(RunGame(dir, OpenConsoleAndType(300, "images") + "900 shot " + shot.string() + "\n1000 quit\n"), 0);
    SShot bmp;
    ASSERT_TRUE(bmp.Load(shot));
    // In name order, numbered from 1; a file that did not load reads NULL.
    // The list is longer than the overlay: its end shows, the count last.
    const int count = RowShowing(bmp, "33 images loaded");
    ASSERT_GT(count, 2);
    EXPECT_EQ(RowShowing(bmp, "tiles.vez = NULL"), count - 1);
    const std::string guiLine = "gui.vez = 32 (" + std::to_string(gui.GetWidth()) + "x" +
                                std::to_string(gui.GetHeight()) + "x" + std::to_string(gui.GetDepth()) + ")";
    EXPECT_EQ(RowShowing(bmp, guiLine), count - 2);
    // The newest line stands in the overlay's last row: rows start at
    // y = 4 + 15 k and stop before y reaches 480 - 30.
    EXPECT_EQ(count, 29);
    fs::remove_all(dir);
}

TEST(ConsoleE2E, ALineWiderThanThePageGoesOnInTheNextRow)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "brassy_e2e_console_help";
    fs::remove_all(dir);
    MakeProgramHome(dir / "home");
    const fs::path shot = dir / "help.bmp";
    ASSERT_EQ(RunGame(dir, OpenConsoleAndType(300, "help") + "900 shot " + shot.string() + "\n1000 quit\n"), 0);
    SShot bmp;
    ASSERT_TRUE(bmp.Load(shot));
    // The help's longest line (66 cells, the page has room for 52) breaks
    // at its last space that fits.
    const int first = RowShowing(bmp, " -spielt Sound Nr. Nummer, ohne Nummer werden alle");
    ASSERT_GE(first, 0);
    EXPECT_EQ(RowShowing(bmp, "Sounds gestoppt"), first + 1);
    EXPECT_EQ(RowShowing(bmp, "toggle"), first + 2);
    fs::remove_all(dir);
}

}  // namespace
