/*
 * Converts tiny images between pixel formats and compares the raw bytes with rows written out by
 * hand. Row builds the source and Bytes reads the result, both for a single row; a table of cases
 * drives one shared test through the supported pairs. Separate tests cover refused pairs, missing
 * palettes, partial rectangles, pitch, attached memory and copies. The palette tests at the end
 * check the nearest-colour search and the messages for bad access.
 */
#include "graphics/ImageData.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A one-row image in `format` filled with the given bytes.
std::unique_ptr<CImageData> Row(int format, int width, const std::vector<uint8_t>& bytes) {
    auto image = std::make_unique<CImageData>();
    EXPECT_TRUE(image->Create(width, 1, format, 0));
    // Copies no more than the image holds, so a caller may pass more bytes than a narrow format
    // needs: two 4-bit pixels take just one of them.
    std::copy_n(bytes.begin(), std::min(bytes.size(), image->GetSize()), image->GetPixels());
    return image;
}

// Takes the used bytes of the first row and leaves out any padding up to the pitch.
std::vector<uint8_t> Bytes(const CImageData& image) {
    return std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + image.GetLineSize());
}

// Multi-byte pixels are listed low byte first: {0x01, 0x7E} is the 16-bit value 0x7E01, and {8,
// 128, 255} is blue, green, red.
struct ConvertCase {
    const char* name;
    int from;
    int to;
    // Passed on as it is. The pair 5 to 2 is the one case here that compares with the key although
    // this is false: magenta comes out as 0x7C1F and the other pixel as 0x8000.
    bool useKey;
    // Written as 0xRRGGBB whatever the source format, so 0x030201 matches the bytes 1, 2, 3.
    uint32_t key;
    std::vector<uint8_t> in;   // one row of two pixels
    std::vector<uint8_t> out;  // expected row
};

class ConvertPairs : public ::testing::TestWithParam<ConvertCase> {};

// The expected rows fix the rounding. Five bits widen by repeating their top bits, so 1 becomes 8
// and 31 becomes 255. Green going from five to six bits turns 31 into 63. What a matching key does
// depends on the pair: 1 to 2 clears the top bit and keeps the colour (0x7C1F), while 3 to 2
// writes zero.
TEST_P(ConvertPairs, ConvertsTwoPixels) {
    const ConvertCase& c = GetParam();
    auto image = Row(c.from, 2, c.in);
    // Only indexed sources have a palette to fill; for the others GetPalette may be null.
    if (c.from == pixfmt::Indexed8 || c.from == pixfmt::Indexed4 || c.from == pixfmt::Indexed1) {
        // Palette: 0 = black, 1 = (255, 128, 8), 2 = magenta.
        image->GetPalette()->SetColor(1, 255, 128, 8);
        // A 1-bit image has two entries, so index 2 does not exist there.
        if (image->GetPalette()->GetCount() > 2) image->GetPalette()->SetColor(2, 255, 0, 255);
    }
    ASSERT_TRUE(image->ConvertSelfTo(c.to, 0, c.useKey, c.key)) << c.name;
    EXPECT_EQ(image->GetFormat(), c.to);
    EXPECT_EQ(image->GetWidth(), 2);
    // The new pitch is the bare row size of the target format, with no padding.
    EXPECT_EQ(image->GetPitch(), pixfmt::LineSize(c.to, 2));
    EXPECT_EQ(Bytes(*image), c.out) << c.name;
}

// 5-5-5 white = 0x7FFF, 5-5-5 (1,1,1) = 0x0421, 5-6-5 from 5-5-5 green 1 -> 2.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ConvertPairs,
    ::testing::Values(
        ConvertCase{"1to2 keyed", 1, 2, true, 0xFF00FF, {1, 2}, {0x01, 0xFE, 0x1F, 0x7C}},
        ConvertCase{"1to2 no key opaque", 1, 2, false, 0, {0, 2}, {0x00, 0x80, 0x1F, 0xFC}},
        ConvertCase{"1to3", 1, 3, false, 0, {1, 0}, {0x01, 0x7E, 0, 0}},
        ConvertCase{"1to4", 1, 4, false, 0, {1, 2}, {0x01, 0xFC, 0x1F, 0xF8}},
        ConvertCase{"1to5", 1, 5, false, 0, {1, 0}, {8, 128, 255, 0, 0, 0}},
        ConvertCase{"1to6", 1, 6, false, 0, {1, 0}, {8, 128, 255, 0, 0, 0, 0, 0}},
        ConvertCase{"1to7", 1, 7, false, 0, {1, 0}, {8, 128, 255, 255, 0, 0, 0, 255}},
        ConvertCase{"2to2 key", 2, 2, true, 0xFF00FF, {0x1F, 0xFC, 0x01, 0x00}, {0, 0, 0x01, 0x80}},
        ConvertCase{"3to2 key", 3, 2, true, 0xFF00FF, {0x1F, 0x7C, 0x01, 0x00}, {0, 0, 0x01, 0x80}},
        ConvertCase{"3to2 plain", 3, 2, false, 0, {0x1F, 0x7C, 0x01, 0x00}, {0x1F, 0x7C, 0x01, 0x00}},
        ConvertCase{"3to4 green", 3, 4, false, 0, {0xE0, 0x03, 0x20, 0x00}, {0xE0, 0x07, 0x40, 0x00}},
        ConvertCase{"3to5 widen", 3, 5, false, 0, {0xFF, 0x7F, 0x21, 0x04}, {255, 255, 255, 8, 8, 8}},
        ConvertCase{"3to6", 3, 6, false, 0, {0xFF, 0x7F, 0x00, 0x7C}, {255, 255, 255, 0, 0, 0, 255, 0}},
        ConvertCase{"3to7", 3, 7, false, 0, {0xFF, 0x7F, 0x00, 0x00}, {255, 255, 255, 255, 0, 0, 0, 255}},
        ConvertCase{"3to9", 3, 9, false, 0, {0xFF, 0x7F, 0x00, 0x00}, {0xFF, 0xFF, 0x00, 0xF0}},
        ConvertCase{"4to3", 4, 3, false, 0, {0xFF, 0xFF, 0x40, 0x00}, {0xFF, 0x7F, 0x20, 0x00}},
        ConvertCase{"5to2 key always", 5, 2, false, 0xFF00FF, {255, 0, 255, 0, 0, 0}, {0x1F, 0x7C, 0x00, 0x80}},
        ConvertCase{"5to3", 5, 3, false, 0, {255, 255, 255, 8, 0, 0}, {0xFF, 0x7F, 0x01, 0x00}},
        ConvertCase{"5to4", 5, 4, false, 0, {0, 4, 0, 0, 0, 255}, {0x20, 0x00, 0x00, 0xF8}},
        ConvertCase{"5to6", 5, 6, false, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
        ConvertCase{"5to7", 5, 7, false, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        ConvertCase{"6to2 key", 6, 2, true, 0x0000FF, {255, 0, 0, 9, 0, 0, 255, 9}, {0x1F, 0x00, 0x00, 0xFC}},
        ConvertCase{"6to2 no key", 6, 2, false, 0x0000FF, {255, 0, 0, 9, 0, 0, 255, 9}, {0x1F, 0x00, 0x00, 0x7C}},
        ConvertCase{"6to3", 6, 3, false, 0, {255, 0, 0, 9, 0, 0, 255, 9}, {0x1F, 0x00, 0x00, 0x7C}},
        ConvertCase{"6to4", 6, 4, false, 0, {0, 255, 0, 9, 0, 0, 255, 9}, {0xE0, 0x07, 0x00, 0xF8}},
        ConvertCase{"6to5", 6, 5, false, 0, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
        ConvertCase{"6to7 key", 6, 7, true, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 0, 4, 5, 6, 255}},
        ConvertCase{"6to7 no key", 6, 7, false, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 255, 4, 5, 6, 255}},
        ConvertCase{"6to8 key", 6, 8, true, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {0, 255}},
        ConvertCase{"6to8 no key", 6, 8, false, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {255, 255}},
        ConvertCase{"6to9 key", 6, 9, true, 0x030201, {1, 2, 3, 9, 0x10, 0x20, 0xF0, 9}, {0x00, 0x00, 0x21, 0xFF}},
        ConvertCase{"7to2", 7, 2, true, 0x030201, {1, 2, 3, 9, 0, 0, 255, 9}, {0x00, 0x00, 0x00, 0xFC}},
        ConvertCase{"7to4", 7, 4, false, 0, {0, 0, 255, 9, 255, 0, 0, 9}, {0x00, 0xF8, 0x1F, 0x00}},
        ConvertCase{"7to5", 7, 5, false, 0, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
        ConvertCase{"7to7 key", 7, 7, true, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 0, 4, 5, 6, 9}},
        ConvertCase{"7to8 key", 7, 8, true, 0x030201, {1, 2, 3, 9, 4, 5, 6, 9}, {0, 9}},
        ConvertCase{"7to9", 7, 9, false, 0, {0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0xFF}, {0x21, 0x43, 0x00, 0xF0}},
        ConvertCase{"8to7", 8, 7, false, 0, {0, 77}, {255, 255, 255, 0, 255, 255, 255, 77}},
        ConvertCase{"11to1", 11, 1, false, 0, {0x12}, {1, 2}},
        ConvertCase{"11to3", 11, 3, false, 0, {0x12}, {0x01, 0x7E, 0x1F, 0x7C}},
        ConvertCase{"11to4", 11, 4, false, 0, {0x21}, {0x1F, 0xF8, 0x01, 0xFC}},
        ConvertCase{"11to5", 11, 5, false, 0, {0x10}, {8, 128, 255, 0, 0, 0}},
        ConvertCase{"11to6", 11, 6, false, 0, {0x10}, {8, 128, 255, 255, 0, 0, 0, 255}},
        ConvertCase{"12to1", 12, 1, false, 0, {0x80}, {1, 0}},
        ConvertCase{"12to3", 12, 3, false, 0, {0x40}, {0, 0, 0x01, 0x7E}},
        ConvertCase{"12to4", 12, 4, false, 0, {0x80}, {0x01, 0xFC, 0, 0}},
        ConvertCase{"12to5", 12, 5, false, 0, {0x80}, {8, 128, 255, 0, 0, 0}},
        ConvertCase{"12to6", 12, 6, false, 0, {0x80}, {8, 128, 255, 255, 0, 0, 0, 255}}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so "1to2
        // keyed" becomes "1to2_keyed". Two case names that differ only in punctuation would clash.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A refused conversion returns false before anything is changed, so the caller can go on using the
// image in its old format.
TEST(ConvertSelfTo, UnsupportedPairLeavesImageUntouched) {
    const struct {
        int from, to;
        // Part of the choice of converter: 8 to 8 and 9 to 9 are refused here with the key set.
        bool useKey;
    } cases[] = {{1, 8, false}, {8, 8, true}, {9, 9, true}, {4, 5, false}, {13, 1, false}, {9, 3, false}};
    for (const auto& c : cases) {
        // Eight bytes fill four pixels of a 16-bit format; narrower formats take the first few.
        auto image = Row(c.from, 4, {1, 2, 3, 4, 5, 6, 7, 8});
        const std::vector<uint8_t> before = Bytes(*image);
        // Created inside the loop, so each case has to produce its own message.
        debuglog::Capture log;
        EXPECT_FALSE(image->ConvertSelfTo(c.to, 0, c.useKey, 0xAB)) << c.from << "->" << c.to;
        EXPECT_EQ(image->GetFormat(), c.from);
        EXPECT_EQ(Bytes(*image), before);
        // The message shows the key flag as 0 or 1 and the key in hexadecimal without a prefix,
        // hence "ab" for 0xAB.
        EXPECT_TRUE(log.Contains("CImageData::ConvertSelfTo Unsupported Conversion " + std::to_string(c.from) +
                                 " to " + std::to_string(c.to) + " (" + std::to_string(int(c.useKey)) + ",ab)."));
    }
}

TEST(ConvertSelfTo, SameFormatWithoutKeyChangesNothing) {
    auto image = Row(7, 1, {1, 2, 3, 4});
    uint8_t* before = image->GetPixels();
    // The key equals the pixel's colour, yet the flag is false, so the alpha byte 4 must survive.
    EXPECT_TRUE(image->ConvertSelfTo(7, 0, false, 0x030201));
    // The same address shows that the pixels were not moved to a new buffer.
    EXPECT_EQ(image->GetPixels(), before);
    EXPECT_EQ(Bytes(*image), (std::vector<uint8_t>{1, 2, 3, 4}));
    // With the key only formats 2, 7, 8, 9 are processed again; 5 stays as it is.
    auto rgb = Row(5, 1, {1, 2, 3});
    EXPECT_TRUE(rgb->ConvertSelfTo(5, 0, true, 0x030201));
    EXPECT_EQ(Bytes(*rgb), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ConvertSelfTo, IndexedWithoutPaletteUsesGreyRamp) {
    auto image = Row(1, 2, {0x80, 0xFF});
    // With no palette an index stands for its own grey level: 0x80 becomes 0x80 in all three
    // channels.
    image->DropPalette();
    ASSERT_TRUE(image->ConvertSelfTo(5));
    EXPECT_EQ(Bytes(*image), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF}));
}

TEST(ConvertSelfTo, FourBitToIndexedKeepsSixteenColours) {
    CImageData image;
    // An odd width: each row takes two bytes, and the low half of the second belongs to no pixel.
    ASSERT_TRUE(image.Create(3, 2, pixfmt::Indexed4));
    for (int i = 0; i < 16; ++i) image.GetPalette()->SetColor(i, i * 16, 255 - i, i);
    // The high half is the left pixel, so 0xF3 is 15 then 3, and 0xA0 gives 10 for the third
    // pixel.
    image.GetPixels()[0] = 0xF3;
    image.GetPixels()[1] = 0xA0;
    // Second row, second byte, high half: pixel (2, 1) gets 7.
    image.GetPixels()[image.GetPitch() + 1] = 0x70;
    ASSERT_TRUE(image.ConvertSelfTo(pixfmt::Indexed8));
    ASSERT_NE(image.GetPalette(), nullptr);
    EXPECT_EQ(image.GetPalette()->GetCount(), 256);
    // The old 16 colours keep their indices in the palette of 256, so the pixel values need no
    // remapping.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.GetPalette()->GetRGB(i), (uint32_t(i * 16) << 16) | ((255u - i) << 8) | i);
    EXPECT_EQ(image.GetPalette()->GetRGB(16), 0u);
    const uint8_t* p = image.GetPixels();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{15, 3, 10}));
    // The new pitch is 3, so the second row starts right after the first. A converter that read
    // the rows as one run of pixels would pick up the unused half byte.
    EXPECT_EQ(std::vector<uint8_t>(p + 3, p + 6), (std::vector<uint8_t>{0, 0, 7}));
}

TEST(ConvertSelfTo, RectangleIsClampedAndPitchHoldsTheWholeRow) {
    CImageData image;
    ASSERT_TRUE(image.Create(4, 2, pixfmt::RGB24));
    // Each byte holds its own position plus one, so an output value tells where it was read.
    for (size_t i = 0; i < image.GetSize(); ++i) image.GetPixels()[i] = uint8_t(i + 1);
    // A rectangle running past the image converts only what exists.
    ASSERT_TRUE(image.ConvertSelfTo(pixfmt::XRGB32, 0, false, 0, 2, 1, 10, 10));
    // Room for all four pixels, 4 x 4 bytes, although only two were converted.
    EXPECT_EQ(image.GetPitch(), 16);
    const uint8_t* p = image.GetPixels();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{19, 20, 21, 0, 22, 23, 24, 0}));
    // The row below, which received no pixels, reads as zero.
    EXPECT_EQ(p[16], 0);
}

TEST(ImageData, CreateAttachAndAddresses) {
    CImageData image;
    // The last argument asks for a pitch of 8 where the pixels need 5 bytes, so three rows take
    // 24.
    ASSERT_TRUE(image.Create(10, 3, pixfmt::Indexed4, 8));
    EXPECT_EQ(image.GetLineSize(), 5);
    EXPECT_EQ(image.GetPitch(), 8);
    EXPECT_EQ(image.GetSize(), 24u);
    EXPECT_EQ(image.GetPalette()->GetCount(), 16);
    // Two pixels per byte: column 5 is in byte 5 / 2 = 2 of its row.
    EXPECT_EQ(image.GetPixelAddress(5, 2), image.GetPixels() + 16 + 2);
    // A position outside the image gives the address of the first pixel, not null, so callers
    // cannot detect a bad position from the result.
    EXPECT_EQ(image.GetPixelAddress(10, 0), image.GetPixels());
    EXPECT_EQ(image.GetPixelAddress(-1, 1), image.GetPixels());
    EXPECT_EQ(image.GetRowAddress(3), image.GetPixels());
    EXPECT_EQ(image.GetRowAddress(2), image.GetPixels() + 16);

    uint8_t memory[64] = {};
    CImageData view;
    // A pitch of 0 means it is worked out from the width: 4 pixels x 4 bytes = 16. The image does
    // not own the memory, so the array has to outlive it.
    view.Attach(4, 4, 0, pixfmt::XRGB32, memory);
    EXPECT_FALSE(view.OwnsPixels());
    EXPECT_EQ(view.GetPitch(), 16);
    // Two rows of 16 bytes plus one pixel of 4 give 36.
    EXPECT_EQ(view.GetPixelAddress(1, 2), memory + 36);
    EXPECT_EQ(view.GetPalette(), nullptr);

    // Create brings a palette of the size the format can index, and none for direct colour.
    struct {
        int format, expectPalette;
    } palettes[] = {{1, 256}, {11, 16}, {12, 2}, {13, 4}, {4, 0}};
    for (const auto& c : palettes) {
        CImageData p;
        ASSERT_TRUE(p.Create(2, 2, c.format));
        EXPECT_EQ(p.GetPalette() ? p.GetPalette()->GetCount() : 0, c.expectPalette);
    }
    // One more than the largest side is refused instead of allocated.
    EXPECT_FALSE(image.Create(CImageData::kMaxSide + 1, 1, pixfmt::RGB24));
}

TEST(ImageData, CopyKeepsPixelsPaletteAndKey) {
    CImageData image;
    // Padded to 8 bytes per row on purpose, to see what the copy does with the gap.
    ASSERT_TRUE(image.Create(3, 2, pixfmt::Indexed8, 8));
    image.GetPalette()->SetColor(5, 1, 2, 3);
    image.GetPixels()[8 + 2] = 5;
    image.SetColorKey(5);
    image.SetUseColorKey(true);
    CImageData copy(image);
    EXPECT_EQ(copy.GetPitch(), 3);
    // The copy packs the rows, so pixel (2, 1) moves from byte 10 to byte 5. Code that copies an
    // image must ask for the pitch again.
    EXPECT_EQ(copy.GetPixels()[3 + 2], 5);
    EXPECT_EQ(copy.GetPalette()->GetRGB(5), 0x010203u);
    EXPECT_TRUE(copy.GetUseColorKey());
    EXPECT_EQ(copy.GetColorKey(), 5u);
}

TEST(Palette, FindColor) {
    CPalette palette;
    // Leaves two entries, black and the white set below, so that a mid grey is far from both.
    palette.Resize(2);
    palette.SetColor(1, 255, 255, 255);
    // A result of 0 can mean a match with entry 0 or no match at all; the caller cannot tell
    // which.
    EXPECT_EQ(palette.FindColor(0x808080), 0);  // both too far: fallback 0
    EXPECT_EQ(palette.FindColor(0xFFFFFF), 1);
    EXPECT_EQ(palette.FindColor(0xF0F0F0), 1);  // 3 * 45 < 945
    CPalette full;
    full.SetColor(3, 10, 10, 10);
    // The same colour as entry 3, so the lowest index has to win, for an exact match as well as
    // for a near one.
    full.SetColor(4, 10, 10, 10);
    full.SetColor(7, 100, 0, 0);
    EXPECT_EQ(full.FindColor(0x0A0A0A), 3);  // first exact match
    EXPECT_EQ(full.FindColor(0x0A0A0B), 3);  // first of equal distances
    EXPECT_EQ(full.FindColor(0x0B0A0A), 3);
    // Red 90 is ten away from entry 7 and 90 away from black.
    EXPECT_EQ(full.FindColor(0x5A0000), 7);
}

TEST(Palette, AccessorsAndMessages) {
    CPalette palette;
    // A new palette has 256 entries, so 255 is the last valid index.
    EXPECT_TRUE(palette.SetColor(255, 1, 2, 3));
    EXPECT_EQ(palette.GetRed(255), 1);
    EXPECT_EQ(palette.GetGreen(255), 2);
    EXPECT_EQ(palette.GetBlue(255), 3);
    debuglog::Capture log;
    EXPECT_FALSE(palette.SetColor(256, 1, 2, 3));
    // The message gives the index and then the number of entries.
    EXPECT_TRUE(log.Contains("CPalette::SetColor Index out of bounds (256>256)"));
    // Removes all entries. From here SetColor fails and the getters return 0, each with its own
    // message.
    palette.Resize(0);
    EXPECT_FALSE(palette.SetColor(0, 1, 2, 3));
    EXPECT_EQ(palette.GetRed(0), 0);
    EXPECT_EQ(palette.GetGreen(0), 0);
    EXPECT_EQ(palette.GetBlue(0), 0);
    EXPECT_TRUE(log.Contains("Fehler: CPalette.SetColor Keine Palette da."));
    EXPECT_TRUE(log.Contains("Fehler: CPalette.GetRed Keine Palette da."));
    EXPECT_TRUE(log.Contains("Fehler: CPalette.GetGreen Keine Palette da."));
    EXPECT_TRUE(log.Contains("Fehler: CPalette.GetBlue Keine Palette da."));
    // Copying a palette without entries works and gives another one without entries.
    CPalette copy(palette);
    EXPECT_EQ(copy.GetCount(), 0);
}

}  // namespace
