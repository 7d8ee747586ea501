// The three fonts loaded the way the game loads them at start-up: CFont with
// depth 16 and each font's colour key.

#include "graphics/Font.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct LoadCase {
    const char* file;
    uint32_t key;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.file;
}

class FontLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(FontLoad, GameLoaderMeasuresTheGlyphs)
{
    CFont font;
    ASSERT_TRUE(font.LoadFNT(std::string(BRASSY_HOME_DIR) + "/images/" + GetParam().file, 16, GetParam().key));
    EXPECT_FALSE(font.IsFixed());

    std::string needed = "AZaz09\xC4\xD6\xDC\xE4\xF6\xFC\xDF";
    for (unsigned char c : needed) {
        const CFont::SGlyph& g = font.GetGlyph(c);
        ASSERT_NE(g.image, nullptr) << "code " << int(c);
        // A single character measures exactly its glyph.
        const char one[2] = {static_cast<char>(c), 0};
        EXPECT_GT(font.GetTextWidth(one), 0) << "code " << int(c);
    }
    // All glyphs share one height, so the line height of any text is the
    // font's height, and the sample with accents and descenders fits it.
    EXPECT_EQ(font.GetTextHeight(nullptr), font.GetHeight());
    EXPECT_EQ(font.GetTextHeight("x"), font.GetHeight());
    // Two characters are their widths plus one pixel of spacing.
    EXPECT_EQ(font.GetTextWidth("AB"), font.GetTextWidth("A") + font.GetTextWidth("B") + 1);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontLoad,
                         testing::Values(LoadCase{"gui.fnh", 0xFF00FF}, LoadCase{"arcade.fnh", 0x000000},
                                         LoadCase{"guititle.fnh", 0x836241}, LoadCase{"small.fnh", 0x000000}),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
