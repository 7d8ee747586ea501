/*
 * Builds TGA files byte by byte, loads them through CFormatTGA and compares the decoded rows with
 * the pixels they were made from. A test fills a TgaLayout, Header turns it into bytes, FileOrder
 * puts the rows into stored order and Rle packs them where runs are wanted; the fixture's Load
 * writes the result to a temporary file and takes the first image out of it. Expected pixels are
 * kept top row first, because Rows reads them back that way. Further tests cover colour maps,
 * damaged input, recognition by footer or extension, and saving followed by loading.
 */
#include "graphics/PixelFormat.h"
#include "graphics/TgaReader.h"
#include "util/DebugLog.h"

#include "../util/TempDir.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using readertest::Bytes;
using readertest::Pattern;
using readertest::Rows;

// The defaults describe an uncompressed 24-bit picture of 4 x 3 pixels, bottom row first. Nothing
// ties the fields to the data: a test that sets mapLength must append that many map entries after
// the header itself.
struct TgaLayout {
    int type = 2;
    int bits = 24;
    int width = 4;
    int height = 3;
    bool topDown = false;
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 24;
    std::string id;
};

// Writes 18 fixed bytes in file order, then the id text, whose length is the first byte. The two
// zero words are the picture origin, and 0x20 in the last byte says that the top row comes first.
// An id must stay below 256 bytes, since u8 keeps only the low byte of its length.
std::string Header(const TgaLayout& t) {
    Bytes b;
    b.u8(uint32_t(t.id.size())).u8(uint32_t(t.mapType)).u8(uint32_t(t.type));
    b.u16(uint32_t(t.mapFirst)).u16(uint32_t(t.mapLength)).u8(uint32_t(t.mapBits));
    b.u16(0).u16(0).u16(uint32_t(t.width)).u16(uint32_t(t.height)).u8(uint32_t(t.bits)).u8(t.topDown ? 0x20 : 0);
    return b.s + t.id;
}

// Run-length packets for pixels of `bpp` bytes: runs of equal pixels become
// run packets, everything else raw packets (both at most 128 pixels).
std::string Rle(const std::vector<uint8_t>& pixels, size_t bpp) {
    std::string out;
    const size_t n = pixels.size() / bpp;
    // Pixels are compared by index over all their bytes, so two 24-bit pixels match only when all
    // three bytes agree.
    auto same = [&](size_t a, size_t b) { return std::memcmp(&pixels[a * bpp], &pixels[b * bpp], bpp) == 0; };
    size_t i = 0;
    while (i < n) {
        // Rows are not looked at here, so a run may continue past a row end.
        size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // The high bit marks a run packet and the low seven bits hold the count less one: 5
            // equal pixels give 0x84, 128 give 0xFF. One copy of the pixel follows.
            out += char(0x80 | (run - 1));
            out.append(reinterpret_cast<const char*>(&pixels[i * bpp]), bpp);
            i += run;
            continue;
        }
        // Pixel i is the last one or differs from its successor, so at least one raw pixel is due.
        // The packet then grows until the next pixel starts an equal pair, which is left for a
        // run: A B C C becomes a raw packet of 2 and a run of 2.
        size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
        out += char(raw - 1);
        out.append(reinterpret_cast<const char*>(&pixels[i * bpp]), raw * bpp);
        i += raw;
    }
    return out;
}

// File-order pixel data from top-down logical pixels.
std::vector<uint8_t> FileOrder(const std::vector<uint8_t>& topDown, size_t line, bool keepTopDown) {
    if (keepTopDown) return topDown;
    std::vector<uint8_t> out;
    // Testing before the decrement lets the unsigned y reach row 0 and stop there; three rows are
    // appended as 2, 1, 0. The size must be a multiple of `line`.
    for (size_t y = topDown.size() / line; y-- > 0;)
        out.insert(out.end(), topDown.begin() + long(y * line), topDown.begin() + long((y + 1) * line));
    return out;
}

class TgaFiles : public ::testing::Test {
protected:
    // A null result stands for a refused file, which the tests of damaged input rely on. Otherwise
    // the image is taken out of the sequence, so it outlives the sequence and belongs to the
    // caller.
    std::unique_ptr<CContextDescriptor> Load(const std::string& bytes) {
        dir_.Write("t.tga", bytes);
        std::unique_ptr<CImageSequence> sequence = CFormatTGA::Instance().Load(dir_.File("t.tga"));
        if (!sequence) return nullptr;
        return sequence->TakeFirstImage();
    }
    TempDir dir_;
};

TEST_F(TgaFiles, EveryDepthRawAndRunLengthInBothRowOrders) {
    struct Case {
        int bits, format;
    } cases[] = {{8, pixfmt::Indexed8}, {15, pixfmt::RGB555}, {16, pixfmt::RGB555}, {24, pixfmt::RGB24},
                 {32, pixfmt::ARGB32}};
    for (const Case& c : cases) {
        // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, the same as 16 bits.
        const size_t bpp = size_t(c.bits + 7) / 8;
        for (bool rle : {false, true}) {
            for (bool topDown : {false, true}) {
                TgaLayout layout;
                layout.bits = c.bits;
                // Type 3 is greyscale and 2 true colour; adding 8 selects the run-length form, 11
                // or 10.
                layout.type = (c.bits == 8 ? 3 : 2) + (rle ? 8 : 0);
                layout.topDown = topDown;
                // The id bytes lie between header and pixels, so a reader that did not skip them
                // would shift the whole picture.
                layout.id = "id!";
                const size_t line = size_t(layout.width) * bpp;
                // Random pixels with a run of equal ones in the middle, across a row end.
                std::vector<uint8_t> pixels = Pattern(line * size_t(layout.height), uint32_t(c.bits));
                // Pixels 3 to 6 all become pixel 3: i % bpp selects the matching byte of it. With
                // four pixels to a row, the run covers the end of the first row and the start of
                // the second.
                for (size_t i = 3 * bpp; i < 7 * bpp; ++i) pixels[i] = pixels[i % bpp + 3 * bpp];
                // RGB555 uses 15 bits. Clearing the spare top bit keeps its treatment by the
                // reader out of the byte comparison.
                if (bpp == 2)
                    for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 0x7F;
                const std::vector<uint8_t> stored = FileOrder(pixels, line, topDown);
                const std::string body = rle ? Rle(stored, bpp) : std::string(stored.begin(), stored.end());
                auto image = Load(Header(layout) + body);
                const std::string name = std::to_string(c.bits) + (rle ? " rle" : " raw") + (topDown ? " top" : " bottom");
                ASSERT_NE(image, nullptr) << name;
                EXPECT_EQ(image->GetFormat(), c.format) << name;
                EXPECT_EQ(Rows(*image), pixels) << name;
                if (c.bits == 8) {
                    // No colour map is in the file, so the palette has to be the ramp where entry
                    // 77 is 0x4D in each channel.
                    EXPECT_EQ(image->GetPalette()->GetRGB(77), 0x4D4D4Du) << name;  // grey ramp
                }
            }
        }
    }
}

// Pictures larger than the reader's buffer, raw and in runs, either way up:
// every row in its place, the middle one of an odd height too.
TEST_F(TgaFiles, LargePicturesComeOutWholeInBothRowOrders) {
    // Rows of 301 pixels at 24 bits take 903 bytes, so they do not line up with a buffer of a
    // power-of-two size, while one row of 16384 pixels at 32 bits takes 65536 bytes. Heights 250
    // and 251 differ in having a middle row.
    struct Case {
        int bits, width, height;
    } cases[] = {{24, 301, 250}, {24, 301, 251}, {8, 1001, 151}, {16, 640, 480}, {32, 16384, 3}};
    for (const Case& c : cases) {
        const size_t bpp = size_t(c.bits + 7) / 8;
        const size_t line = size_t(c.width) * bpp;
        std::vector<uint8_t> pixels = Pattern(line * size_t(c.height), uint32_t(c.bits + c.height));
        // Some runs of equal pixels, one across a row end.
        for (size_t i = line - 5 * bpp; i < line + 9 * bpp; ++i) pixels[i] = pixels[i % bpp];
        if (bpp == 2)
            for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 0x7F;
        for (bool rle : {false, true}) {
            for (bool topDown : {false, true}) {
                TgaLayout layout;
                layout.bits = c.bits;
                layout.type = (c.bits == 8 ? 3 : 2) + (rle ? 8 : 0);
                layout.width = c.width;
                layout.height = c.height;
                layout.topDown = topDown;
                const std::vector<uint8_t> stored = FileOrder(pixels, line, topDown);
                const std::string body = rle ? Rle(stored, bpp) : std::string(stored.begin(), stored.end());
                auto image = Load(Header(layout) + body);
                const std::string name = std::to_string(c.bits) + " bits " + std::to_string(c.width) + "x" +
                                         std::to_string(c.height) + (rle ? " rle" : " raw") + (topDown ? " top" : " bottom");
                ASSERT_NE(image, nullptr) << name;
                EXPECT_TRUE(Rows(*image) == pixels) << name;
            }
        }
    }
}

TEST_F(TgaFiles, ColourMapsFillThePaletteFromTheirFirstIndex) {
    TgaLayout layout;
    layout.type = 1;
    layout.bits = 8;
    layout.width = 2;
    layout.height = 1;
    layout.mapType = 1;
    layout.mapFirst = 10;
    layout.mapLength = 2;
    // Two map entries of three bytes in blue, green, red order, then two pixel indexes. The bytes
    // 01 02 03 become colour 0x030201 at entry 10.
    auto image = Load(Header(layout) + "\x01\x02\x03\x04\x05\x06" + "\x0A\x0B");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPalette()->GetRGB(10), 0x030201u);
    EXPECT_EQ(image->GetPalette()->GetRGB(11), 0x060504u);
    // Entries below mapFirst are not in the file and stay black.
    EXPECT_EQ(image->GetPalette()->GetRGB(0), 0u);
    EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{10, 11}));

    // A true-colour image with a colour map of 32-bit entries: the map is skipped.
    layout.type = 2;
    layout.bits = 24;
    // mapLength is still 2, so the map takes 2 x 4 = 8 bytes. Were it not skipped, the 0x77 bytes
    // would turn up as pixels.
    layout.mapBits = 32;
    image = Load(Header(layout) + std::string(8, '\x77') + "\x01\x02\x03\x04\x05\x06");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(TgaFiles, DamagedFiles) {
    TgaLayout layout;
    layout.type = 10;
    layout.width = 2;
    layout.height = 2;
    // A run longer than the picture is cut; data after it is not needed.
    auto image = Load(Header(layout) + "\xFF\x01\x02\x03");
    ASSERT_NE(image, nullptr);
    // 0xFF announces a run of 128 pixels; the four that exist all receive it.
    EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // Packets that stop early (and a raw packet that claims more than is there) leave zeros.
    image = Load(Header(layout) + "\x7F\x09\x08\x07");
    ASSERT_NE(image, nullptr);
    // 0x7F announces 128 raw pixels, but one is present. Rows are stored bottom first, so it lands
    // at the left of the lower row, bytes 6 to 8 of the result.
    EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 9, 8, 7, 0, 0, 0}));
    // Raw data cut short: the file cannot hold the size its header names.
    layout.type = 2;
    layout.topDown = true;
    EXPECT_EQ(Load(Header(layout) + "\x01\x02\x03\x04"), nullptr);
    // 4096 x 4096 pixels over 18 bytes, raw or in runs of 128 pixels a packet.
    layout.width = layout.height = 4096;
    EXPECT_EQ(Load(Header(layout)), nullptr);
    layout.type = 10;
    // 400 bytes make 100 run packets of 4 bytes, enough for 12800 of the 16777216 pixels. Unlike
    // the 2 x 2 pictures above, this one is refused and not filled with zeros.
    EXPECT_EQ(Load(Header(layout) + std::string(400, '\xFF')), nullptr);

    struct Bad {
        const char* name;
        int bits, width, height;
    } bad[] = {{"12 bits", 12, 2, 2}, {"zero width", 24, 0, 2}, {"zero height", 24, 2, 0},
               {"too wide", 24, 20000, 1}, {"too tall", 8, 1, 65535}};
    for (const Bad& b : bad) {
        TgaLayout s;
        s.bits = b.bits;
        s.width = b.width;
        s.height = b.height;
        EXPECT_EQ(Load(Header(s) + "\x01\x02\x03"), nullptr) << b.name;
    }
    // Ten bytes end inside the 18-byte header.
    EXPECT_EQ(Load(Header(layout).substr(0, 10)), nullptr);
}

TEST_F(TgaFiles, SignatureOrExtension) {
    // The footer is 26 bytes: two zero offsets, the 16-character signature, a full stop and a zero
    // byte.
    const std::string footer = Bytes().u32(0).u32(0).raw("TRUEVISION-XFILE").u8('.').u8(0).s;
    dir_.Write("a.pic", "data" + footer);
    dir_.Write("b.tga", "no footer at all, but the name says so");
    dir_.Write("c.TGA", "x");
    // At 39 bytes the file is longer than a footer, so it is turned down for its contents and not
    // for its length.
    dir_.Write("d.pic", "no footer" + std::string(30, ' '));
    EXPECT_TRUE(CFormatTGA::Instance().CanLoad(dir_.File("a.pic")));
    EXPECT_TRUE(CFormatTGA::Instance().CanLoad(dir_.File("b.tga")));
    EXPECT_TRUE(CFormatTGA::Instance().CanLoad(dir_.File("c.TGA")));
    EXPECT_FALSE(CFormatTGA::Instance().CanLoad(dir_.File("d.pic")));
    EXPECT_FALSE(CFormatTGA::Instance().CanLoad(dir_.File("missing.tga")));
}

TEST_F(TgaFiles, SavedFilesLoadBack) {
    // Format 6 comes back as format 5, so pixels are compared through GetPixel and not byte by
    // byte.
    struct Case {
        int format, loadedFormat;
    } cases[] = {{1, 1}, {3, 3}, {5, 5}, {6, 5}, {7, 7}};
    for (const Case& c : cases) {
        CContextDescriptor image;
        ASSERT_TRUE(image.Create(5, 3, c.format));
        const auto data = Pattern(image.GetSize(), uint32_t(c.format));
        std::copy(data.begin(), data.end(), image.GetPixels());
        if (c.format == 3)
            for (size_t i = 1; i < image.GetSize(); i += 2) image.GetPixels()[i] &= 0x7F;
        if (image.GetPalette())
            for (int i = 0; i < 256; ++i) image.GetPalette()->SetColor(i, 255 - i, i, 3);
        ASSERT_TRUE(CFormatTGA::Instance().Save(dir_.File("s.pic"), &image)) << c.format;
        // The footer lets it load whatever the name.
        ASSERT_TRUE(CFormatTGA::Instance().CanLoad(dir_.File("s.pic")));
        std::unique_ptr<CImageSequence> back = CFormatTGA::Instance().Load(dir_.File("s.pic"));
        ASSERT_TRUE(back && back->GetFirstImage()) << c.format;
        const CContextDescriptor& loaded = *back->GetFirstImage();
        EXPECT_EQ(loaded.GetFormat(), c.loadedFormat);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.GetPixel(x, y), image.GetPixel(x, y)) << c.format;
        if (c.format == 7) {
            EXPECT_EQ(Rows(loaded), Rows(image));  // alpha kept
        }
    }
    CContextDescriptor image;
    // This writer does not take RGB565, and Save has to refuse it even when the caller has not
    // asked CanSave first.
    image.Create(2, 2, pixfmt::RGB565);
    EXPECT_FALSE(CFormatTGA::Instance().CanSave(&image));
    EXPECT_FALSE(CFormatTGA::Instance().Save(dir_.File("x.tga"), &image));
}

}  // namespace
