/*
 * Runs the BMP reader and writer on files built in memory, so the stored bytes are known exactly.
 * A layout and pixel data pass through Bmp to become file bytes; Load writes them to a temporary
 * directory, lets CFormatBMP read them and returns the single image or null. Store turns logical
 * top-down rows into padded file rows, while expectations stay top-down, so a mistake in row order
 * shows as a wrong picture. The save test goes the other way, from images to files and back.
 */
#include "graphics/BmpReader.h"
#include "graphics/PixelFormat.h"
#include "util/DebugLog.h"

#include "../util/TempDir.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using readertest::Bytes;
using readertest::Pattern;
using readertest::Rows;

// The header values a test wants, written unchecked so that a file can contradict its own data.
// Field order matters, because the table of damaged headers fills this struct by position.
struct BmpLayout {
    int bits = 8;
    int width = 3;
    int height = 2;  // negative: rows top-down
    uint32_t compression = 0;
    uint32_t used = 0;
    int tableEntries = 0;
    std::vector<uint32_t> masks;  // written after the header (bit fields)
};

// A BMP whose pixel data is given as stored (already padded / encoded).
std::string Bmp(const BmpLayout& layout, const std::string& pixelData, uint32_t tableFill = 0x000000) {
    // The header takes 40 bytes; masks and colour table follow in that order. The casts keep the
    // two's complement bits of negative sizes, so a height of -3 is stored as 0xFFFFFFFD.
    Bytes info;
    info.u32(40).u32(uint32_t(layout.width)).u32(uint32_t(layout.height)).u16(1).u16(uint32_t(layout.bits));
    info.u32(layout.compression).u32(uint32_t(pixelData.size())).u32(0).u32(0).u32(layout.used).u32(0);
    for (uint32_t m : layout.masks) info.u32(m);
    for (int i = 0; i < layout.tableEntries; ++i) {
        // Stored as blue, green, red and a zero. Carries past 24 bits are lost here, which
        // TableColor mirrors with its mask: entry 255 with fill 0x102030 sums to 0x111212D and
        // reads back as 0x11212D.
        const uint32_t c = tableFill + uint32_t(i) * 0x010203;
        info.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    }
    const uint32_t offset = 14 + uint32_t(info.s.size());
    Bytes file;
    file.u8('B').u8('M').u32(offset + uint32_t(pixelData.size())).u32(0).u32(offset);
    return file.s + info.s + pixelData;
}

// The colour the test table holds at entry i.
uint32_t TableColor(uint32_t fill, int i) { return (fill + uint32_t(i) * 0x010203) & 0xFFFFFF; }

// Stored rows (bottom-up unless topDown) from top-down logical rows.
std::string Store(const std::vector<std::vector<uint8_t>>& rows, bool topDown) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[topDown ? i : rows.size() - 1 - i];
        out.append(row.begin(), row.end());
        // Pads to a multiple of four bytes: a row of 5 gets 3 zeros, and the outer modulo gives a
        // row of 8 none instead of 4.
        out.append((4 - row.size() % 4) % 4, '\0');
    }
    return out;
}

class BmpFiles : public ::testing::Test {
protected:
    // Null means that the reader refused the file. Otherwise the caller takes over the image, and
    // the sequence around it is destroyed.
    std::unique_ptr<CContextDescriptor> Load(const std::string& bytes) {
        dir_.Write("t.bmp", bytes);
        std::unique_ptr<CImageSequence> sequence = CFormatBMP::Instance().Load(dir_.File("t.bmp"));
        if (!sequence) return nullptr;
        EXPECT_EQ(sequence->GetFrameCount(), 1u);
        return sequence->TakeFirstImage();
    }
    TempDir dir_;
};

// Five pixels leave three bits of their byte unused at 1 bit. The comparison covers these too, so
// the loader has to keep them as stored.
TEST_F(BmpFiles, EveryBitDepthInBothRowOrders) {
    struct Case {
        int bits, format, entries;
    } cases[] = {{1, pixfmt::Indexed1, 2},  {4, pixfmt::Indexed4, 16}, {8, pixfmt::Indexed8, 256},
                 {16, pixfmt::RGB555, 0},   {24, pixfmt::RGB24, 0},    {32, pixfmt::XRGB32, 0}};
    const int width = 5, height = 3;
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            std::vector<std::vector<uint8_t>> rows;
            const size_t line = size_t(pixfmt::LineSize(c.format, width));
            for (int y = 0; y < height; ++y) {
                rows.push_back(Pattern(line, uint32_t(c.bits * 10 + y)));
                if (c.bits == 16)
                    for (size_t i = 1; i < line; i += 2) rows.back()[i] &= 0x7F;  // 5-5-5 keeps bit 15 clear
            }
            BmpLayout layout;
            layout.bits = c.bits;
            layout.width = width;
            layout.height = topDown ? -height : height;
            layout.tableEntries = c.entries;
            auto image = Load(Bmp(layout, Store(rows, topDown), 0x102030));
            ASSERT_NE(image, nullptr) << c.bits;
            EXPECT_EQ(image->GetFormat(), c.format) << c.bits;
            EXPECT_EQ(image->GetWidth(), width);
            EXPECT_EQ(image->GetHeight(), height);
            std::vector<uint8_t> expect;
            for (const auto& row : rows) expect.insert(expect.end(), row.begin(), row.end());
            EXPECT_EQ(Rows(*image), expect) << c.bits << (topDown ? " top-down" : " bottom-up");
            if (c.entries) {
                ASSERT_NE(image->GetPalette(), nullptr);
                // The last entry shows that the table was read to its end; at 1 bit it is 0x102030
                // + 0x010203 = 0x112233.
                EXPECT_EQ(image->GetPalette()->GetRGB(c.entries - 1), TableColor(0x102030, c.entries - 1));
            } else {
                EXPECT_EQ(image->GetPalette(), nullptr);
            }
        }
    }
}

// Pictures larger than the reader's buffer arrive in several reads; rows must
// land in their places across the seams, padded or not, in both row orders,
// and a file may end right after the last row's pixels.
TEST_F(BmpFiles, LargePicturesComeOutWholeInBothRowOrders) {
    // Widths are chosen for both kinds of row: 301 pixels of 24 bits take 903 bytes and one of
    // padding, while 16384 pixels of 32 bits take 65536 and need none.
    struct Case {
        int bits, format, width, height;
    } cases[] = {{24, pixfmt::RGB24, 301, 250}, {8, pixfmt::Indexed8, 1001, 151}, {32, pixfmt::XRGB32, 16384, 3},
                 {4, pixfmt::Indexed4, 3001, 90},  {16, pixfmt::RGB555, 640, 480}};
    for (const Case& c : cases) {
        const size_t line = size_t(pixfmt::LineSize(c.format, c.width));
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> expect;
        for (int y = 0; y < c.height; ++y) {
            rows.push_back(Pattern(line, uint32_t(c.bits * 1000 + y)));
            if (c.bits == 16)
                for (size_t i = 1; i < line; i += 2) rows.back()[i] &= 0x7F;
            expect.insert(expect.end(), rows.back().begin(), rows.back().end());
        }
        for (bool topDown : {false, true}) {
            for (bool lastPadded : {true, false}) {
                BmpLayout layout;
                layout.bits = c.bits;
                layout.width = c.width;
                layout.height = topDown ? -c.height : c.height;
                layout.tableEntries = c.bits <= 8 ? 1 << c.bits : 0;
                std::string stored = Store(rows, topDown);
                // Cuts the padding after the last stored row, which is the picture's top row in a
                // bottom-up file. Where rows need no padding, nothing is removed and the data
                // equals the padded case.
                if (!lastPadded) stored.resize(stored.size() - (4 - line % 4) % 4);
                auto image = Load(Bmp(layout, stored));
                const std::string name = std::to_string(c.bits) + " bits " + std::to_string(c.width) +
                                         (topDown ? " top-down" : " bottom-up") + (lastPadded ? "" : ", last row unpadded");
                ASSERT_NE(image, nullptr) << name;
                EXPECT_TRUE(Rows(*image) == expect) << name;
            }
        }
    }
}

// A count of 0 stands for 256 colours, and 100000 is held down to 256. With 4 the pixels follow
// right after the fourth entry, so reading a full table would take pixel bytes for colours; entry
// 4 has to stay 0.
TEST_F(BmpFiles, ColourCountOfEightBitImages) {
    for (uint32_t used : {0u, 4u, 100000u}) {
        BmpLayout layout;
        layout.used = used;
        layout.tableEntries = used == 4 ? 4 : 256;
        auto image = Load(Bmp(layout, Store({{1, 2, 3}, {4, 5, 6}}, false), 0x010101));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetPalette()->GetRGB(3), TableColor(0x010101, 3));
        EXPECT_EQ(image->GetPalette()->GetRGB(used == 4 ? 4 : 255), used == 4 ? 0u : TableColor(0x010101, 255));
        EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(BmpFiles, SixteenBitFieldsAndPlainFiveFiveFive) {
    // 5-6-5 white and (31, 62, 1); a plain file's bit 15 is not colour.
    BmpLayout fields;
    fields.bits = 16;
    fields.width = 2;
    fields.height = 1;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    auto image = Load(Bmp(fields, Bytes().u16(0xFFFF).u16(0xFFC1).s));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), pixfmt::RGB555);
    EXPECT_EQ(pix::Read16(image->GetRowAddress(0)), 0x7FFF);
    // The record has one green bit less than 5-6-5: green 62 in 0xFFC1 halves to 31, and (31, 31,
    // 1) packs to 0x7FE1.
    EXPECT_EQ(pix::Read16(image->GetRowAddress(0) + 2), 0x7FE1);

    // These masks match the record's own layout, so the colours need no shifting, but bit 15 lies
    // outside them and is cleared: 0x8421 becomes 0x0421.
    fields.masks = {0x7C00, 0x03E0, 0x001F};
    image = Load(Bmp(fields, Bytes().u16(0x8421).u16(0x7FFF).s));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pix::Read16(image->GetRowAddress(0)), 0x0421);
    EXPECT_EQ(pix::Read16(image->GetRowAddress(0) + 2), 0x7FFF);
}

TEST_F(BmpFiles, RunLengthEncodings) {
    // A count and a value paint a run. A count of zero starts an escape: 0 ends the line, 1 ends
    // the picture, 2 moves right and up by the next two bytes, and 3 or more copies that many
    // pixels, padded to an even number of bytes. Painting begins at the bottom, so in the first
    // case the three 7s come second in expect, after 9, 8, 6 from the next line.
    struct Case {
        const char* name;
        int bits;
        uint32_t compression;
        std::string data;
        std::vector<uint8_t> expect;  // 4 × 2 top-down rows as stored in the record
    } cases[] = {
        {"rle8 runs, end of line, absolute, end",
         8, 1, Bytes().u8(3).u8(7).u8(0).u8(0).u8(0).u8(3).u8(9).u8(8).u8(6).u8(0).u8(0).u8(1).s,
         {9, 8, 6, 0, 7, 7, 7, 0}},
        {"rle8 delta", 8, 1, Bytes().u8(0).u8(2).u8(1).u8(1).u8(2).u8(5).u8(0).u8(1).s, {0, 5, 5, 0, 0, 0, 0, 0}},
        {"rle8 runs past the edge are cut", 8, 1, Bytes().u8(200).u8(4).u8(0).u8(0).u8(1).u8(3).u8(0).u8(1).s,
         {3, 0, 0, 0, 4, 4, 4, 4}},
        {"rle8 absolute run past the data", 8, 1, Bytes().u8(2).u8(1).u8(0).u8(200).u8(5).u8(5).s,
         {0, 0, 0, 0, 1, 1, 0, 0}},
        {"rle8 delta past the bottom", 8, 1, Bytes().u8(0).u8(2).u8(0).u8(255).u8(4).u8(4).s,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"rle8 without end", 8, 1, Bytes().u8(4).u8(2).s, {0, 0, 0, 0, 2, 2, 2, 2}},
        {"rle4 runs and absolute", 4, 2,
         Bytes().u8(3).u8(0x12).u8(0).u8(0).u8(0).u8(4).u8(0x34).u8(0x56).u8(0).u8(1).s,
         {0x34, 0x56, 0x12, 0x10}},
        {"rle4 odd absolute run is padded", 4, 2,
         Bytes().u8(0).u8(3).u8(0xAB).u8(0xC0).u8(1).u8(0xDD).u8(0).u8(1).s, {0x00, 0x00, 0xAB, 0xCD}},
    };
    // Faulty run data still gives a picture: what was painted before stays, and untouched pixels
    // are 0. A run of 200 is cut at the edge instead of wrapping, a copy longer than the remaining
    // data paints nothing, and after a move beyond the last row the next run has no effect.
    for (const Case& c : cases) {
        BmpLayout layout;
        layout.bits = c.bits;
        layout.width = 4;
        layout.height = 2;
        layout.compression = c.compression;
        layout.tableEntries = c.bits == 8 ? 256 : 16;
        auto image = Load(Bmp(layout, c.data));
        ASSERT_NE(image, nullptr) << c.name;
        // At 4 bits a run alternates the halves of its value, high half first: three pixels of
        // 0x12 are 1, 2, 1, stored as 0x12, 0x10. After the copied A, B, C the single D fills the
        // low half of the second byte.
        EXPECT_EQ(Rows(*image), c.expect) << c.name;
    }
}

TEST_F(BmpFiles, UnsupportedAndDamagedHeadersFail) {
    // A named message shows that the header was refused for that reason and not for its 16 bytes
    // of pixel data. INT_MIN is tested because it has no positive counterpart in int, so plain
    // negation of a top-down height would overflow.
    struct Case {
        const char* name;
        BmpLayout layout;
        const char* message;  // nullptr: only the result matters
    } cases[] = {
        {"2 bits", {2, 3, 2, 0, 0, 4, {}}, "CFormatBMP::Load  biBitCount 2 not supported yet."},
        {"rle8 at 24 bits", {24, 3, 2, 1, 0, 0, {}}, "CFormatBMP::Load  ImageFormat 1 not supported yet."},
        {"rle4 at 8 bits", {8, 3, 2, 2, 0, 256, {}}, "CFormatBMP::Load  ImageFormat 2 not supported yet."},
        {"jpeg data", {24, 3, 2, 4, 0, 0, {}}, "CFormatBMP::Load  ImageFormat 4 not supported yet."},
        {"huge width", {8, 20000, 2, 0, 0, 256, {}}, nullptr},
        {"huge height", {8, 2, -20000, 0, 0, 256, {}}, nullptr},
        {"most negative height", {8, 2, INT_MIN, 0, 0, 256, {}}, nullptr},
        {"zero width", {8, 0, 2, 0, 0, 256, {}}, nullptr},
        {"negative width", {8, -5, 2, 0, 0, 256, {}}, nullptr},
    };
    for (const Case& c : cases) {
        debuglog::Capture log;
        EXPECT_EQ(Load(Bmp(c.layout, std::string(16, '\x01'))), nullptr) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.name;
        }
    }
    // 30 bytes are the file header and 16 of the following 40, ending just after the bit count.
    EXPECT_EQ(Load(Bmp({}, "").substr(0, 30)), nullptr);  // header cut short
}

TEST_F(BmpFiles, SizesTheDataCannotHoldAreRefused) {
    BmpLayout layout;
    layout.bits = 24;
    layout.width = 2;
    layout.height = 2;  // bottom-up: the file's first row is the bottom one
    // The last row needs no padding after it: 14 bytes are enough.
    auto image = Load(Bmp(layout, std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C", 14)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Rows(*image), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    debuglog::Capture log;
    // The 9 in the message counts pixel data alone, without headers. Explicit string lengths are
    // needed because the zero padding would end a plain literal early.
    EXPECT_EQ(Load(Bmp(layout, std::string("\x01\x02\x03\x04\x05\x06\0\0\x07", 9))), nullptr);
    EXPECT_TRUE(log.ContainsPart("9 bytes cannot hold 2x2 pixels"));
    // A header naming 16384 x 16384 pixels over a few bytes, raw or in runs
    // of up to 255 pixels per two bytes.
    layout.width = layout.height = 16384;
    EXPECT_EQ(Load(Bmp(layout, std::string(64, '\x01'))), nullptr);
    layout.width = layout.height = 4000;
    layout.bits = 8;
    layout.compression = 1;
    // 64 bytes are 32 pairs of up to 255 pixels, at most 8160 against the 16 million the header
    // names.
    EXPECT_EQ(Load(Bmp(layout, std::string(64, '\x01'))), nullptr);
}

TEST_F(BmpFiles, SignatureAndSavableFormats) {
    dir_.Write("a.dat", "BMxxxx");
    dir_.Write("b.bmp", "MBxxxx");
    // The first two bytes decide, not the extension, and a file that does not exist is not
    // loadable.
    EXPECT_TRUE(CFormatBMP::Instance().CanLoad(dir_.File("a.dat")));
    EXPECT_FALSE(CFormatBMP::Instance().CanLoad(dir_.File("b.bmp")));
    EXPECT_FALSE(CFormatBMP::Instance().CanLoad(dir_.File("none.bmp")));
    for (int format = 0; format <= 13; ++format) {
        CContextDescriptor image;
        image.Create(2, 2, format == 0 ? 1 : format);
        // The same six formats are saved in SavedFilesLoadBack; a change to the writer's formats
        // affects both lists.
        const bool expect = format == 1 || format == 12 || format == 11 || format == 3 || format == 5 || format == 6;
        if (format != 0) {
            EXPECT_EQ(CFormatBMP::Instance().CanSave(&image), expect) << format;
        }
    }
    EXPECT_FALSE(CFormatBMP::Instance().CanSaveSequence(nullptr));
}

TEST_F(BmpFiles, SavedFilesLoadBack) {
    for (int format : {1, 12, 11, 3, 5, 6}) {
        CContextDescriptor image;
        ASSERT_TRUE(image.Create(7, 3, format));
        const auto data = Pattern(image.GetSize(), uint32_t(format));
        std::copy(data.begin(), data.end(), image.GetPixels());
        // Bit 15 holds no colour in 5-5-5 and would not be sure to survive the trip. The 21 pixels
        // are 7 x 3.
        if (format == 3)
            for (int i = 0; i < 21; ++i) image.GetPixels()[i * 2 + 1] &= 0x7F;
        // Red rises while green falls, so a shifted table or swapped channels would show in the
        // comparison.
        if (image.GetPalette())
            for (int i = 0; i < image.GetPalette()->GetCount(); ++i) image.GetPalette()->SetColor(i, i, 255 - i, 7);
        const std::string path = dir_.File("s.bmp");
        ASSERT_TRUE(CFormatBMP::Instance().Save(path, &image)) << format;
        EXPECT_EQ(dir_.Read("s.bmp").substr(0, 2), "BM");
        std::unique_ptr<CImageSequence> back = CFormatBMP::Instance().Load(path);
        ASSERT_TRUE(back && back->GetFirstImage()) << format;
        const CContextDescriptor& loaded = *back->GetFirstImage();
        EXPECT_EQ(loaded.GetFormat(), format);
        EXPECT_EQ(Rows(loaded), Rows(image)) << format;
        if (image.GetPalette()) {
            ASSERT_NE(loaded.GetPalette(), nullptr);
            for (int i = 0; i < image.GetPalette()->GetCount(); ++i)
                EXPECT_EQ(loaded.GetPalette()->GetRGB(i), image.GetPalette()->GetRGB(i));
        }
    }
    CContextDescriptor image565;
    // Loading converts 5-6-5 files to RGB555, but saving does not convert: an image in this format
    // is refused.
    image565.Create(2, 2, pixfmt::RGB565);
    EXPECT_FALSE(CFormatBMP::Instance().Save(dir_.File("x.bmp"), &image565));
}

}  // namespace
