// The three bitmap fonts of the data tree, read the way the game reads them:
// a 32-byte header with the glyph count at offset 23, then one block per
// character code (width, height, 5-5-5 pixel rows).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
};

uint16_t Le16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

// Returns false (with a message) when the file does not follow the layout.
bool ReadFont(const std::string& path, std::vector<Glyph>& glyphs, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 32) {
        why = "shorter than the header";
        return false;
    }
    size_t count = Le16(d, 23);
    size_t at = 32;
    for (size_t i = 0; i < count; ++i) {
        if (at + 4 > d.size()) {
            why = "glyph " + std::to_string(i) + " header runs past the end";
            return false;
        }
        Glyph g;
        g.width = Le16(d, at);
        g.height = Le16(d, at + 2);
        at += 4;
        size_t bytes = static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 2;
        if (at + bytes > d.size()) {
            why = "glyph " + std::to_string(i) + " pixels run past the end";
            return false;
        }
        for (size_t p = 0; p < bytes; p += 2)
            g.pixels.push_back(Le16(d, at + p));
        at += bytes;
        glyphs.push_back(std::move(g));
    }
    if (at != d.size()) {
        why = "bytes left after the last glyph";
        return false;
    }
    return true;
}

int Inked(const Glyph& g, uint16_t key)
{
    int n = 0;
    for (uint16_t p : g.pixels)
        n += p != key;
    return n;
}

struct FontCase {
    const char* file;
    uint32_t keyRgb;
    int maxHeight; // what the places that draw this font leave room for
};

uint16_t To555(uint32_t rgb)
{
    return static_cast<uint16_t>((((rgb >> 19) & 0x1F) << 10) | (((rgb >> 11) & 0x1F) << 5) | ((rgb >> 3) & 0x1F));
}

// Readable test names in failure reports.
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.file;
}

class FontFile : public testing::TestWithParam<FontCase> {};

TEST_P(FontFile, CoversLatin1WithInkedGlyphsOnOneBaseline)
{
    const FontCase& fc = GetParam();
    std::vector<Glyph> glyphs;
    std::string why;
    ASSERT_TRUE(ReadFont(std::string(BRASSY_HOME_DIR) + "/images/" + fc.file, glyphs, why)) << fc.file << ": " << why;
    ASSERT_GE(glyphs.size(), 256u);

    const uint16_t key = To555(fc.keyRgb);
    std::string needed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:!?-()%";
    needed += "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"; // the umlauts and sharp s (ISO-8859-1)
    for (unsigned char c : needed) {
        const Glyph& g = glyphs[c];
        EXPECT_GT(g.width, 0) << fc.file << " code " << int(c);
        EXPECT_GT(Inked(g, key), 0) << fc.file << " code " << int(c) << " is blank";
    }
    // Glyphs are drawn at the pen position without offsets, so they all
    // share one height (and with it the baseline).
    for (size_t c = 0; c < 256; ++c)
        EXPECT_EQ(glyphs[c].height, glyphs['A'].height) << fc.file << " code " << c;
    EXPECT_LE(glyphs['A'].height, fc.maxHeight) << fc.file;

    // A space is there to advance the pen, never to draw.
    EXPECT_GT(glyphs[' '].width, 0);
    EXPECT_EQ(Inked(glyphs[' '], key), 0);
    // Upper-case umlauts carry more ink than their base letters: the dots
    // made it into the cell instead of being cut off.
    EXPECT_GT(Inked(glyphs[0xC4], key), Inked(glyphs['A'], key)) << fc.file;
    EXPECT_GT(Inked(glyphs[0xDC], key), Inked(glyphs['U'], key)) << fc.file;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontFile,
                         testing::Values(FontCase{"gui.fnh", 0xFF00FF, 20},     // edit fields are 20 high
                                         FontCase{"arcade.fnh", 0x000000, 16},  // side-bar lines 10 apart
                                         FontCase{"guititle.fnh", 0x836241, 30}, // title labels are 30 high
                                         FontCase{"small.fnh", 0x000000, 14}     // side-bar lines 10 apart
                                         ),
                         [](const testing::TestParamInfo<FontCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ArcadeFont, ScoreLineFitsTheSideBar)
{
    // The side bar starts at x 565 of a 640-wide page; a score is drawn as
    // " %06d" there and must not run off the screen.
    std::vector<Glyph> glyphs;
    std::string why;
    ASSERT_TRUE(ReadFont(std::string(BRASSY_HOME_DIR) + "/images/arcade.fnh", glyphs, why)) << why;
    ASSERT_GE(glyphs.size(), 256u);
    int width = -1; // spacing 1 between glyphs, none after the last
    for (unsigned char c : std::string(" 999999"))
        width += glyphs[c].width + 1;
    EXPECT_LE(width, 640 - 565);
}

} // namespace
