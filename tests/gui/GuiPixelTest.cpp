// Draws a screen of widgets with the Classic GUI skin and font from the built
// data tree and compares the page with a golden picture, pixel by pixel.
// BRASSY_UPDATE_GOLDENS=1 rewrites the golden on purpose; on a mismatch the
// actual picture is written beside the test binary's working directory.

#include "GuiFixture.h"

#include "../support/GoldenPng.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The golden lives in the source tree, while SetUp reads the skin and font from the built data
// tree, so a rewrite changes the source copy.
const std::string kGolden = std::string(BRASSY_SOURCE_DIR) + "/tests/gui/golden/widgets.png";

// The page's 5-5-5 pixels as 8-bit RGB.
SPicture Capture(const CGfxPage& page)
{
    SPicture picture;
    picture.width = page.GetWidth();
    picture.height = page.GetHeight();
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x) {
            const uint32_t p = page.GetPixel(x, y);
            // Red sits in the top five bits, then green, then blue, so the bytes go out in RGB
            // order, row by row from the top.
            for (int shift : {10, 5, 0}) {
                const uint32_t c = (p >> shift) & 31;
                // Repeating the top three bits at the bottom stretches 0..31 over the full 0..255:
                // 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
                picture.rgb.push_back(uint8_t((c << 3) | (c >> 2)));
            }
        }
    return picture;
}

// A rectangle in the GUI image, in pixels: left, top, width and height.
struct Cut {
    int x, y, w, h;
};

// The GUI image's arrow buttons, drop button and slider strips.
const Cut kPieces[] = {{0, 0, 20, 20},  {20, 0, 20, 20},  {40, 0, 20, 20},  {0, 20, 20, 20}, {20, 20, 20, 20},
                       {40, 20, 20, 20}, {0, 40, 20, 20},  {0, 60, 20, 20},  {0, 80, 20, 20}, {20, 40, 20, 20},
                       {20, 60, 20, 20}, {20, 80, 20, 20}, {40, 80, 20, 20}, {60, 80, 20, 20}, {80, 80, 20, 20}};
// The order matters: SetUp installs entry i as strip i + 1, so moving an entry changes which strip
// it becomes.
const Cut kStrips[] = {{40, 43, 20, 4}, {40, 47, 20, 2}, {40, 49, 20, 4}, {40, 41, 20, 2}, {40, 53, 2, 20}};

std::unique_ptr<CImage> Keyed(std::unique_ptr<CImage> image)
{
    // A null from a cut is passed on unchanged instead of being dereferenced. Otherwise the same
    // image comes back, with magenta as its transparent colour.
    if (image) {
        image->SetColorKey(0xFF00FF);
        image->Compress();
    }
    return image;
}

}  // namespace

class GuiPixelTest : public GuiTest {
protected:
    // The base SetUp has to run first because the desktop used below comes from the fixture. A
    // failed ASSERT here is fatal, so GoogleTest skips the test body rather than drawing without a
    // skin.
    void SetUp() override
    {
        GuiTest::SetUp();
        const std::string home = BRASSY_HOME_DIR;
        gui = std::make_unique<CImage>();
        ASSERT_NE(gui->Load(home + "/images/gui.vez"), 0) << "build the content target first";
        font = std::make_unique<CFont>();
        ASSERT_TRUE(font->LoadFNT(home + "/images/gui.fnh", 16, 0xFF00FF));
        desktop->SetDefaultFont(font.get());
        // The bound must match the length of kPieces. The desktop is given raw pointers, so the
        // images stay in the owned vector.
        for (int i = 0; i < 15; ++i) {
            const Cut& c = kPieces[i];
            owned.push_back(Keyed(gui->Cut(c.x, c.y, c.w, c.h)));
            desktop->SetWidgetPiece(i, owned.back().get());
        }
        for (int i = 0; i < 5; ++i) {
            const Cut& c = kStrips[i];
            owned.push_back(Keyed(gui->Cut(c.x, c.y, c.w, c.h)));
            desktop->SetWidgetStrip(i + 1, owned.back().get());
        }
        // Two frame sets of 2 × 2 corners and edges.
        const int offsets[8][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {4, 2}, {0, 4}, {2, 4}, {4, 4}};
        // The eight offsets run round a 6 × 6 block and leave out its centre at (2, 2). The second
        // set starts 6 pixels further right: set 1, piece 4 is cut at x 60 + 6 + 4 = 70, y 2 and
        // becomes skin piece 12.
        for (int set = 0; set < 2; ++set)
            for (int i = 0; i < 8; ++i) {
                owned.push_back(Keyed(gui->Cut(60 + set * 6 + offsets[i][0], offsets[i][1], 2, 2)));
                desktop->SetSkinPiece(set * 8 + i, owned.back().get());
            }
    }

    std::unique_ptr<CImage> gui;
    std::unique_ptr<CFont> font;
    std::vector<std::unique_ptr<CImage>> owned;
};

TEST_F(GuiPixelTest, ScreenOfWidgetsMatchesTheGolden)
{
    CScreen* screen = MakeScreen();
    auto* hovered = screen->Add(std::make_unique<CButton>(10, 40, 70, 24, "Over", 1));
    screen->Add(std::make_unique<CButton>(90, 40, 70, 24, "Normal", 2));
    auto* pressed = screen->Add(std::make_unique<CButton>(10, 72, 70, 24, "Pressed", 3));
    auto* focused = screen->Add(std::make_unique<CButton>(90, 72, 70, 24, "Focus", 4));
    auto* check = screen->Add(std::make_unique<CCheckBox>(10, 104, 150, 20, "Music", 5));
    auto* edit = screen->Add(std::make_unique<CEdit>(10, 130, 150, 22, 0, 6));
    auto* list = screen->Add(std::make_unique<CListCtrl>(170, 10, 140, 110, LCS_HEADER, 7));
    auto* tip = screen->Add(std::make_unique<CHottip>(0, 0, 10, 10, "", 8));

    check->SetChecked(true);
    edit->SetCaption("Hello world");
    edit->SetSelection(0, 5);
    list->AddColumn("Key", 50, 12);
    list->AddColumn("Action", -1, 12);
    const char* keys[] = {"Up", "Down", "Left", "Right", "Fire", "Dive", "Pause", "Menu"};
    for (int i = 0; i < 8; ++i) {
        list->AddRow(keys[i], i);
        list->SetItemText(i, 1, "P1 " + std::string(keys[i]));
    }
    tip->AttachTo(hovered, "Hot tip");

    Mouse(30, 50);  // over the first button; its tip shows after the delay
    desktop->UpdateAll(0.6f);
    // The pressed look is set through the style, not with the mouse, so the pointer stays on the
    // first button and its tip stays up.
    pressed->SetStyle(BS_PRESSED, BS_PRESSED);
    desktop->SetFocus(focused);
    ASSERT_TRUE(tip->IsVisible());

    // Filling the whole page gives the pixels between the widgets a known value to compare. The
    // box corners are inclusive, hence the - 1.
    page.FillBox(0, 0, page.GetWidth() - 1, page.GetHeight() - 1, page.ToNative(0x3A6EA5), true);
    desktop->DrawAll();
    const SPicture actual = Capture(page);
    int differing = 0;
    const EGolden result = MatchGolden(kGolden, actual, "gui_widgets_actual.png", differing);
    // The skip leaves the test here, so a run that rewrites the golden is never reported as a
    // passed comparison.
    if (result == EGolden::Rewritten)
        GTEST_SKIP() << "golden rewritten: " << kGolden;
    ASSERT_NE(result, EGolden::Missing) << "missing golden " << kGolden;
    EXPECT_EQ(result, EGolden::Same) << differing << " pixels differ; actual written to gui_widgets_actual.png";
}
