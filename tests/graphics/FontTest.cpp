/*
 * Writes small font files in memory, loads or assembles fonts from them, and compares measured
 * sizes and drawn pixels with values worked out by hand. FontFile and LetterGlyphs feed the
 * loading tests through a temporary directory, while the drawing tests skip the file and hand
 * Glyph images straight to SetGlyph. Both routes use the same picture, ink with a key-coloured
 * column 0, so a pixel read back shows whether the key was honoured. Page supplies a fresh
 * headless 40 x 30 target for each drawing check.
 */
#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "graphics/PixelFormat.h"
#include "platform/Platform.h"
#include "util/DebugLog.h"

#include "../util/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Red 31, green 0, blue 31: what the 24-bit key 0xFF00FF becomes once each channel is cut to five
// bits.
constexpr uint16_t kKey555 = 0x7C1F;  // magenta in 5-5-5
// Ink, key and background must all differ, or a pixel check could not tell a drawn pixel from a
// skipped one.
constexpr uint16_t kInk = 0x1234;
constexpr uint16_t kBackground = 0x0421;

struct GlyphSize {
    int width, height;
};

// A font file: 32-byte header with the glyph count at 23, then one BTN block
// per glyph. Glyph pixels are ink with a key-coloured left column.
std::string FontFile(const std::vector<GlyphSize>& glyphs, int declaredCount = -1) {
    // Everything but the count stays zero in the header.
    std::string bytes(32, '\0');
    // A negative declaredCount means the true number of glyphs; any other value lets a test write
    // a header that disagrees with the blocks that follow.
    const unsigned count = declaredCount < 0 ? unsigned(glyphs.size()) : unsigned(declaredCount);
    // Low byte first: 257 glyphs give 0x01 at 23 and 0x01 at 24.
    bytes[23] = char(count & 0xFF);
    bytes[24] = char(count >> 8);
    for (const GlyphSize& g : glyphs) {
        bytes += char(g.width & 0xFF);
        bytes += char(g.width >> 8);
        bytes += char(g.height & 0xFF);
        bytes += char(g.height >> 8);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint16_t v = x == 0 ? kKey555 : kInk;
                bytes += char(v & 0xFF);
                bytes += char(v >> 8);
            }
    }
    return bytes;
}

// Codes 0 .. 'B': empty glyphs except 'A' (5 × 7) and 'B' (7 × 9); 'C' and
// later are not in the file.
std::vector<GlyphSize> LetterGlyphs() {
    // Sized by the character code, so the vector has 67 entries, 0 to 66, and 'B' (66) is the last
    // glyph in the file.
    std::vector<GlyphSize> glyphs('C', GlyphSize{0, 0});
    glyphs['A'] = {5, 7};
    glyphs['B'] = {7, 9};
    return glyphs;
}

// A 15-bit glyph: ink with the key in column 0.
std::unique_ptr<CImage> Glyph(int w, int h, bool compressed) {
    // Column 0 holds the same value as the image's colour key, so a keyed draw leaves that column
    // of the page alone.
    auto image = std::make_unique<CImage>(w, h, 15, 0, kKey555);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pix::Write16(image->GetData() + y * image->GetRowSize() + x * 2, x == 0 ? kKey555 : kInk);
    // Compress builds the run list. Without it the image still has its key, which is the case the
    // draw mode test needs.
    if (compressed) image->Compress();
    return image;
}

std::unique_ptr<CWinGPage> Page() {
    // Comes before Create so that the page needs no real display.
    platform::UseHeadless();
    auto page = std::make_unique<CWinGPage>();
    EXPECT_TRUE(page->Create(40, 30, 15));
    // A background other than zero shows the difference between a pixel left alone and one
    // overwritten with black.
    page->FillBox(0, 0, 39, 29, kBackground);
    return page;
}

TEST(FontLoad, ReadsGlyphsSizesKeyAndRunLists) {
    TempDir dir;
    dir.Write("f.fnh", FontFile(LetterGlyphs()));
    CFont font(true);
    ASSERT_TRUE(font.LoadFNT(dir.File("f.fnh"), 16, 0xFF00FF));
    EXPECT_FALSE(font.IsFixed());
    // Width and height are the largest of the glyphs: 7 and 9 both come from 'B', and the empty
    // glyphs add nothing.
    EXPECT_EQ(font.GetWidth(), 7);
    EXPECT_EQ(font.GetHeight(), 9);
    EXPECT_EQ(font.GetYOffset(), 0);

    const CImage* a = font.GetGlyph('A').image.get();
    // Stops the test here on null, because the checks below dereference the image.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetDepth(), 15);  // depth 16 is read as 5-5-5
    EXPECT_EQ(a->GetRawColorKey(), kKey555);
    EXPECT_TRUE(a->HasRunList());
    EXPECT_EQ(a->GetPixel(1, 0), kInk);
    // 'C' is code 67, one past the last glyph in the file.
    EXPECT_EQ(font.GetGlyph('C').image, nullptr);
}

TEST(FontLoad, MeasuresProportionalText) {
    TempDir dir;
    dir.Write("f.fnh", FontFile(LetterGlyphs()));
    CFont font;
    ASSERT_TRUE(font.LoadFNT(dir.File("f.fnh"), 16, 0xFF00FF));
    struct Case {
        const char* text;
        int width, height;
    } cases[] = {
        {"", 0, 0},
        {"A", 5, 7},     // one glyph: no spacing
        {"AB", 13, 9},   // 5 + 1 + 7
        {"ACB", 13, 9},  // 'C' has no glyph and takes no room
        {"CC", 0, 0},
    };
    // Height is that of the tallest character in the text, not of the font: "A" gives 7 although
    // the font is 9 high.
    for (const Case& c : cases) {
        EXPECT_EQ(font.GetTextWidth(c.text), c.width) << c.text;
        EXPECT_EQ(font.GetTextHeight(c.text), c.height) << c.text;
    }
    // Null has no width, unlike GetTextHeight, which measures a sample text for null.
    EXPECT_EQ(font.GetTextWidth(nullptr), 0);
}

TEST(FontLoad, MissingFileFailsAndLogs) {
    debuglog::Capture log;
    CFont font;
    EXPECT_FALSE(font.LoadFNT("/nonexistent/dir/x.fnh", 16, 0));
    EXPECT_TRUE(log.Contains("CFont::LoadFNT File not found /nonexistent/dir/x.fnh"));
    // After a failed load the font is still usable and simply has no glyphs.
    EXPECT_EQ(font.GetTextWidth("A"), 0);
}

TEST(FontLoad, DamagedFilesStayBounded) {
    TempDir dir;
    // The header claims far more glyphs than the file holds.
    dir.Write("short.fnh", FontFile({{2, 2}, {3, 4}}, 65535));
    // The last glyph is cut short: its size is more than the file holds, so
    // it is dropped and the glyphs before it stay.
    std::string cut = FontFile({{2, 2}, {4, 4}});
    // The last glyph needs 4 x 4 x 2 = 32 pixel bytes, and 26 are left.
    cut.resize(cut.size() - 6);
    dir.Write("cut.fnh", cut);
    // Codes wrap at 256: glyph 256 replaces glyph 0.
    std::vector<GlyphSize> many(257, GlyphSize{1, 1});
    // A size unlike the 1 x 1 of the others, so the width shows which glyph ended up at code 0.
    many[256] = {6, 2};
    dir.Write("wrap.fnh", FontFile(many));

    // One font loads all three files in turn, so the checks also cover loading over earlier
    // glyphs.
    CFont font;
    ASSERT_TRUE(font.LoadFNT(dir.File("short.fnh"), 16, 0));
    EXPECT_NE(font.GetGlyph(1).image, nullptr);
    EXPECT_EQ(font.GetGlyph(2).image, nullptr);
    EXPECT_EQ(font.GetHeight(), 4);

    ASSERT_TRUE(font.LoadFNT(dir.File("cut.fnh"), 16, 0));
    EXPECT_NE(font.GetGlyph(0).image, nullptr);
    // The first file had filled code 1, so null here also shows that a load drops the glyphs of
    // the one before.
    EXPECT_EQ(font.GetGlyph(1).image, nullptr);

    ASSERT_TRUE(font.LoadFNT(dir.File("wrap.fnh"), 16, 0));
    ASSERT_NE(font.GetGlyph(0).image, nullptr);
    EXPECT_EQ(font.GetGlyph(0).image->GetWidth(), 6);
}

TEST(FontDraw, GlyphsGoLeftToRightWithSpacingAndOffsets) {
    auto page = Page();
    CFont font;
    font.SetGlyph('A', Glyph(3, 2, true));
    font.SetGlyph('B', Glyph(4, 3, true));
    // The glyph's own offset adds to the font's: 'B' starts at row 4 + 2 + 1 = 7, 'A' at row 6.
    font.SetGlyphOffset('B', 0, 1);
    font.SetYOffset(2);
    ASSERT_TRUE(font.DrawText(*page, 5, 4, "AxB"));  // 'x' has no glyph
    // 'x' adds neither width nor spacing, so 'B' starts at 5 + 3 + 1 = 9, as if the text were
    // "AB".
    const int yA = 4 + 2, yB = 4 + 2 + 1, xB = 5 + 3 + 1;
    EXPECT_EQ(page->GetPixel(5, yA), kBackground);  // key column
    EXPECT_EQ(page->GetPixel(6, yA), kInk);
    EXPECT_EQ(page->GetPixel(7, yA + 1), kInk);
    EXPECT_EQ(page->GetPixel(8, yA), kBackground);  // the spacing column
    EXPECT_EQ(page->GetPixel(xB, yB), kBackground);
    EXPECT_EQ(page->GetPixel(xB + 1, yB), kInk);
    EXPECT_EQ(page->GetPixel(xB + 3, yB + 2), kInk);
    // Row 6 is inside the text line but above 'B', which its own offset moved down by one.
    EXPECT_EQ(page->GetPixel(xB + 1, yB - 1), kBackground);

    // Null text is a failure, while empty text succeeds with nothing to draw.
    EXPECT_FALSE(font.DrawText(*page, 0, 0, nullptr));
    EXPECT_TRUE(font.DrawText(*page, 0, 0, ""));
}

TEST(FontDraw, AutoModeDrawsGlyphsWithoutRunListKeyed) {
    struct Case {
        int mode;
        bool compressed;
        bool keyShows;  // whether the key column reaches the page
    } cases[] = {
        {PUT_AUTO, true, false},
        {PUT_AUTO, false, false},
        {0, true, true},
        {0, false, true},
        {PUT_TRANSPARENT, false, false},
    };
    // Mode 0 copies the key column even when a run list exists; PUT_AUTO leaves it out with or
    // without one. A new page per case keeps an earlier draw from hiding a missing one.
    for (const Case& c : cases) {
        auto page = Page();
        CFont font;
        font.SetGlyph('A', Glyph(3, 2, c.compressed));
        ASSERT_TRUE(font.DrawText(*page, 1, 1, "A", c.mode));
        EXPECT_EQ(page->GetPixel(1, 1), c.keyShows ? kKey555 : kBackground) << c.mode << " " << c.compressed;
        EXPECT_EQ(page->GetPixel(2, 1), kInk);
    }
}

TEST(FontFixed, EveryCharacterTakesACellOfTheWidestGlyph) {
    auto page = Page();
    CFont font;
    font.SetGlyph('Z', Glyph(2, 2, true));
    // Sets a cell of 6 x 8, which is a minimum: the 4 wide 'A' leaves the width at 6, and the 8
    // wide 'B' raises it to 8 for every character.
    font.SetFixed(6, 8);
    EXPECT_TRUE(font.IsFixed());
    EXPECT_EQ(font.GetGlyph('Z').image, nullptr);  // SetFixed drops the old glyphs
    font.SetGlyph('A', Glyph(4, 2, true));
    EXPECT_EQ(font.GetWidth(), 6);
    font.SetGlyph('B', Glyph(8, 2, true));
    EXPECT_EQ(font.GetWidth(), 8);
    EXPECT_EQ(font.GetHeight(), 8);

    EXPECT_EQ(font.GetTextWidth("A"), 8);
    EXPECT_EQ(font.GetTextWidth("AB"), 17);
    // Three cells and two gaps, 3 * 8 + 2 = 26: in a fixed font '?' takes its room although it has
    // no glyph.
    EXPECT_EQ(font.GetTextWidth("A?B"), 26);
    ASSERT_TRUE(font.DrawText(*page, 0, 0, "A?B"));
    EXPECT_EQ(page->GetPixel(1, 0), kInk);          // A
    EXPECT_EQ(page->GetPixel(4, 0), kBackground);   // beyond A's 4 columns
    EXPECT_EQ(page->GetPixel(9, 0), kBackground);   // '?' draws nothing
    // Each cell advances 8 + 1 = 9 columns, so the third starts at column 18.
    EXPECT_EQ(page->GetPixel(18, 0), kBackground);  // B's key column
    EXPECT_EQ(page->GetPixel(19, 0), kInk);         // B starts two cells in
}

TEST(FontMeasure, NullTextMeasuresTheSampleWithAccentsAndDescenders) {
    CFont font;
    font.SetGlyph('A', Glyph(3, 10, true));
    // At 30 rows it would win over every other glyph if the height came from the font instead of
    // the sample.
    font.SetGlyph('x', Glyph(3, 30, true));  // not in the sample
    EXPECT_EQ(font.GetTextHeight(nullptr), 10);
    // Each glyph added from here on is taller than the last, so the result changes only if the
    // sample holds that character. This code is above 127 and would be a negative index if read as
    // a signed char.
    font.SetGlyph(0xD6, Glyph(3, 13, true));  // O-umlaut
    EXPECT_EQ(font.GetTextHeight(nullptr), 13);
    font.SetGlyph('g', Glyph(3, 14, true));
    EXPECT_EQ(font.GetTextHeight(nullptr), 14);
    font.SetGlyph('\\', Glyph(3, 15, true));
    EXPECT_EQ(font.GetTextHeight(nullptr), 15);
    // Empty text is measured as it stands and does not fall back to the sample.
    EXPECT_EQ(font.GetTextHeight(""), 0);
}

TEST(FontMeasure, SpacingComesBetweenCharactersOnly) {
    CFont font;
    font.SetGlyph('a', Glyph(5, 1, true));
    font.SetGlyph('b', Glyph(7, 1, true));
    EXPECT_EQ(font.GetSpacing(), 1);
    EXPECT_EQ(font.GetTextWidth("ab"), 13);
    font.SetSpacing(3);
    EXPECT_EQ(font.GetTextWidth("ab"), 15);
    // Four characters have three gaps: 24 + 9 = 33.
    EXPECT_EQ(font.GetTextWidth("abab"), 5 + 7 + 5 + 7 + 3 * 3);
}

}  // namespace
