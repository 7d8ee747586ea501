/*
 * Tests GIF handling at several levels: the LZW coder alone, files built byte by byte, and images
 * saved and loaded back. Gif assembles a file from GifImage descriptions and takes their codes as
 * given; valid codes come from gif::EncodeLzw, damaged ones from Pack. The fixture returns the
 * whole sequence, because frames, delays and palettes matter here. The registry test also brings
 * in the BMP and TGA formats to show which reader LoadImage picks.
 */
#include "graphics/BmpReader.h"
#include "graphics/GifReader.h"
#include "graphics/PixelFormat.h"
#include "graphics/TgaReader.h"
#include "util/DebugLog.h"

#include "../util/TempDir.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using readertest::Bytes;
using readertest::Pattern;
using readertest::Rows;

// Codes of a fixed size packed low bit first.
std::vector<uint8_t> Pack(const std::vector<int>& codes, int size) {
    // Fewer than 8 bits wait in buffer between codes, and what is left at the end goes out padded
    // with zeros. The codes 4, 1, 7 at 3 bits give 4 + 8 + 448 = 0x1CC, so the bytes 0xCC, 0x01.
    // The code size does not grow as in a real stream, so the lists have to stay short.
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= uint32_t(code) << bits;
        for (bits += size; bits >= 8; bits -= 8, buffer >>= 8) out.push_back(uint8_t(buffer));
    }
    if (bits) out.push_back(uint8_t(buffer));
    return out;
}

// Data travels in blocks of a length byte and up to 255 bytes, closed by a length of 0: 600 bytes
// become 255, 255 and 90. Empty input gives just the closing zero.
std::string SubBlocks(const std::vector<uint8_t>& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out += char(n);
        out.append(data.begin() + long(at), data.begin() + long(at + n));
    }
    return out + '\0';
}

// One picture of a test file. minCodeSize and codes are written as they stand, so a test has to
// keep them in step or mismatch them on purpose.
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int delay = -1;        // hundredths; -1: no control block
    int transparent = -1;  // index, -1: none
    int minCodeSize = 8;
    std::vector<uint8_t> codes;
};

// A GIF with a global table of `colours` entries (i * 0x010101 scaled) and the images.
std::string Gif(int width, int height, const std::vector<GifImage>& images, int tableBits = 8) {
    Bytes b;
    // 0x80 announces the global table, and the low bits hold the exponent less one: 7 for 256
    // entries.
    b.raw("GIF89a").u16(uint32_t(width)).u16(uint32_t(height)).u8(0x80 | uint32_t(tableBits - 1)).u8(0).u8(0);
    // Entry i is red i, green 255 - i and blue 7, so entry 3 reads 0x03FC07.
    for (int i = 0; i < (1 << tableBits); ++i) b.u8(uint32_t(i)).u8(uint32_t(255 - i)).u8(7);
    // An extension we do not know, to be skipped.
    b.u8(0x21).u8(0xFE).raw(SubBlocks({'h', 'i'}));
    for (const GifImage& image : images) {
        // Either setting calls for the control block. With transparent alone the delay is written
        // as 0; with a delay alone the transparency flag stays clear.
        if (image.delay >= 0 || image.transparent >= 0)
            b.u8(0x21).u8(0xF9).u8(4).u8(image.transparent >= 0 ? 1 : 0).u16(uint32_t(std::max(image.delay, 0)))
                .u8(uint32_t(std::max(image.transparent, 0))).u8(0);
        b.u8(0x2C).u16(uint32_t(image.left)).u16(uint32_t(image.top)).u16(uint32_t(image.width))
            .u16(uint32_t(image.height)).u8(image.interlaced ? 0x40 : 0);
        b.u8(uint32_t(image.minCodeSize)).raw(SubBlocks(image.codes));
    }
    return b.u8(0x3B).s;
}

class GifFiles : public ::testing::Test {
protected:
    std::unique_ptr<CImageSequence> Load(const std::string& bytes) {
        dir_.Write("t.gif", bytes);
        return CFormatGIF::Instance().Load(dir_.File("t.gif"));
    }
    TempDir dir_;
};

TEST(GifLzw, CompressedDataDecodesToTheSamePixels) {
    struct Case {
        const char* name;
        size_t count;
        int minCodeSize;
        int kinds;  // distinct values in the data
    } cases[] = {
        {"empty", 0, 8, 256},
        {"one pixel", 1, 8, 256},
        {"noise fills the table several times", 200 * 150, 8, 256},
        {"long runs grow long strings", 40000, 8, 1},
        {"few colours", 5000, 2, 4},
        {"two colours", 3000, 2, 2},
        {"sixteen colours", 9000, 4, 16},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = Pattern(c.count, uint32_t(c.count));
        // Three of seven neighbouring pixels become 0, which gives the coder repeats. The modulo
        // keeps values below 2 to the power of minCodeSize, as literals must be: 4 kinds at size 2
        // give 0 to 3. One kind gives zeros throughout, and 40000 of them let strings grow to
        // about 280 pixels.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((pixels[i] % c.kinds) * (i % 7 < 4 ? 1 : 0));
        const std::vector<uint8_t> codes = gif::EncodeLzw(pixels.data(), pixels.size(), c.minCodeSize);
        // The filler makes pixels that the decoder skipped stand out.
        std::vector<uint8_t> decoded(pixels.size(), 0xEE);
        ASSERT_TRUE(gif::DecodeLzw(codes.data(), codes.size(), c.minCodeSize, decoded)) << c.name;
        EXPECT_EQ(decoded, pixels) << c.name;
    }
}

TEST(GifLzw, DamagedCodeStreams) {
    std::vector<uint8_t> out(4, 0xEE);
    // Minimum code size 2: clear 4, end 5, first free code 6, 3-bit codes.
    EXPECT_FALSE(gif::DecodeLzw(Pack({4, 6}, 3).data(), 1, 2, out));     // a non-literal after clear
    EXPECT_FALSE(gif::DecodeLzw(Pack({4, 1, 7}, 3).data(), 2, 2, out));  // beyond the next free code
    // Code 6 is read just before the decoder can enter it, so it has to mean the previous string
    // plus that string's first pixel. Code 7 in the same place is one too far.
    const auto ok = Pack({4, 1, 6, 5}, 3);  // 1, then "1 1" defined by its own use
    EXPECT_TRUE(gif::DecodeLzw(ok.data(), ok.size(), 2, out));
    // The stream ends after three of four pixels. That still counts as success, and the fourth
    // keeps its old content.
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 0xEE}));
    // The codes are the working ones from above, so the size alone is at fault.
    for (int size : {0, 9, 12}) EXPECT_FALSE(gif::DecodeLzw(ok.data(), ok.size(), size, out)) << size;
}

TEST_F(GifFiles, SavedImageLoadsBackWithPalette) {
    CContextDescriptor image;
    ASSERT_TRUE(image.Create(37, 23, pixfmt::Indexed8));
    const auto data = Pattern(image.GetSize(), 3);
    std::copy(data.begin(), data.end(), image.GetPixels());
    for (int i = 0; i < 256; ++i) image.GetPalette()->SetColor(i, i, 3, 255 - i);
    ASSERT_TRUE(CFormatGIF::Instance().Save(dir_.File("s.gif"), &image));
    EXPECT_EQ(dir_.Read("s.gif").substr(0, 6), "GIF89a");
    std::unique_ptr<CImageSequence> back = CFormatGIF::Instance().Load(dir_.File("s.gif"));
    ASSERT_TRUE(back && back->GetFirstImage());
    ASSERT_EQ(back->GetFrameCount(), 1u);
    const CContextDescriptor& loaded = *back->GetFirstImage();
    EXPECT_EQ(loaded.GetFormat(), pixfmt::Indexed8);
    EXPECT_EQ(Rows(loaded), Rows(image));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(loaded.GetPalette()->GetRGB(i), image.GetPalette()->GetRGB(i));

    CContextDescriptor rgb;
    rgb.Create(2, 2, pixfmt::RGB24);
    EXPECT_FALSE(CFormatGIF::Instance().CanSave(&rgb));
    EXPECT_FALSE(CFormatGIF::Instance().Save(dir_.File("x.gif"), &rgb));
}

TEST_F(GifFiles, SequencesKeepFramesDelaysAndPalettes) {
    CImageSequence sequence;
    // Multiples of ten, because GIF stores hundredths of a second and finer values would be lost.
    const int delays[] = {100, 250, 0};
    for (int f = 0; f < 3; ++f) {
        auto frame = std::make_unique<CContextDescriptor>();
        ASSERT_TRUE(frame->Create(9, 4, pixfmt::Indexed8));
        const auto data = Pattern(frame->GetSize(), uint32_t(f + 10));
        std::copy(data.begin(), data.end(), frame->GetPixels());
        // The differing palette means that this frame needs its own table. The checks on entry 5
        // below make sure that it arrives and does not leak into frame 1.
        if (f == 2) frame->GetPalette()->SetColor(5, 1, 2, 3);  // its own colours
        sequence.AddImage(std::move(frame), delays[f]);
    }
    ASSERT_TRUE(CFormatGIF::Instance().CanSaveSequence(&sequence));
    ASSERT_TRUE(CFormatGIF::Instance().SaveSequence(dir_.File("a.gif"), &sequence));
    std::unique_ptr<CImageSequence> back = CFormatGIF::Instance().Load(dir_.File("a.gif"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetFrameCount(), 3u);
    for (int f = 0; f < 3; ++f) {
        const CImageFrame& frame = back->Frames()[size_t(f)];
        EXPECT_EQ(frame.delay, delays[f]);
        EXPECT_EQ(Rows(*frame.layers[0].image), Rows(*sequence.Frames()[size_t(f)].layers[0].image)) << f;
    }
    EXPECT_EQ(back->Frames()[2].layers[0].image->GetPalette()->GetRGB(5), 0x010203u);
    EXPECT_EQ(back->Frames()[1].layers[0].image->GetPalette()->GetRGB(5), 0u);

    CImageSequence rgb;
    auto frame = std::make_unique<CContextDescriptor>();
    frame->Create(2, 2, pixfmt::RGB24);
    rgb.AddImage(std::move(frame));
    EXPECT_FALSE(CFormatGIF::Instance().CanSaveSequence(&rgb));
    EXPECT_FALSE(CFormatGIF::Instance().CanSaveSequence(nullptr));
}

TEST_F(GifFiles, InterlacedRowsGoToTheirPlaces) {
    const int width = 3, height = 10;
    // Stored order of an interlaced picture: rows 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
    const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    // A pixel's value names its place, row * 10 + x, and stays within a byte at 92 or less. A row
    // that lands elsewhere is thus recognised by its values.
    std::vector<uint8_t> stored;
    for (int row : order)
        for (int x = 0; x < width; ++x) stored.push_back(uint8_t(row * 10 + x));
    GifImage image;
    image.width = width;
    image.height = height;
    image.interlaced = true;
    image.codes = gif::EncodeLzw(stored.data(), stored.size(), 8);
    std::unique_ptr<CImageSequence> sequence = Load(Gif(width, height, {image}));
    ASSERT_TRUE(sequence && sequence->GetFirstImage());
    const CContextDescriptor& loaded = *sequence->GetFirstImage();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(loaded.GetRowAddress(y)[x], y * 10 + x) << y;
    EXPECT_EQ(loaded.GetPalette()->GetRGB(3), 0x03FC07u);
}

TEST_F(GifFiles, LaterFramesDrawOverTheFrameBefore) {
    // The second picture covers columns 1 and 2 of rows 2 and 3. Its 9s let the first frame show
    // through, so the 2s land at column 1 of row 2 and column 2 of row 3.
    const std::vector<uint8_t> first(16, 1);
    const std::vector<uint8_t> patch{2, 9, 9, 2};  // 9 is transparent
    GifImage a;
    a.width = a.height = 4;
    a.delay = 5;
    a.codes = gif::EncodeLzw(first.data(), first.size(), 8);
    GifImage b;
    b.left = 1;
    b.top = 2;
    b.width = 2;
    b.height = 2;
    b.delay = 7;
    b.transparent = 9;
    b.codes = gif::EncodeLzw(patch.data(), patch.size(), 8);
    // With its corner at (3, 3) just the first pixel of the patch, a 2, lies on the 4 x 4 screen.
    // The 2s of the second frame remain, because this picture is drawn over that result.
    GifImage c = b;  // partly outside the screen: the rest is cut
    c.left = 3;
    c.top = 3;
    std::unique_ptr<CImageSequence> sequence = Load(Gif(4, 4, {a, b, c}));
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    // The file counts hundredths of a second and the frame thousandths, so 5 becomes 50.
    EXPECT_EQ(sequence->Frames()[0].delay, 50);
    EXPECT_EQ(sequence->Frames()[1].delay, 70);
    EXPECT_EQ(Rows(*sequence->Frames()[1].layers[0].image),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1}));
    EXPECT_EQ(Rows(*sequence->Frames()[2].layers[0].image),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 2}));
}

TEST_F(GifFiles, DamagedFilesFailWithTheCorruptMessage) {
    const std::vector<uint8_t> pixels(12, 3);
    GifImage good;
    good.width = 4;
    good.height = 3;
    good.codes = gif::EncodeLzw(pixels.data(), pixels.size(), 8);
    const std::string valid = Gif(4, 3, {good});
    ASSERT_TRUE(Load(valid));

    GifImage badCodes = good;
    badCodes.minCodeSize = 2;
    badCodes.codes = Pack({4, 1, 7}, 3);
    GifImage huge = good;
    huge.width = 20000;
    huge.height = 20000;
    GifImage badSize = good;
    badSize.minCodeSize = 11;
    // Dropping 8 bytes removes the trailer, the closing zero and six bytes of codes. Keeping 9
    // leaves the signature and three of the seven screen bytes. The unknown block puts 0x99 in
    // place of the trailer, which fails although a missing trailer passes.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad code", Gif(4, 3, {badCodes})},
        {"huge picture", Gif(4, 3, {huge})},
        {"huge screen", Gif(30000, 3, {good})},
        {"code size", Gif(4, 3, {badSize})},
        {"cut in the data", valid.substr(0, valid.size() - 8)},
        {"cut in the header", valid.substr(0, 9)},
        {"not a gif", "GIF88a" + valid.substr(6)},
        {"unknown block", valid.substr(0, valid.size() - 1) + "\x99"},
        {"no pictures", Gif(4, 3, {})},
    };
    for (const Case& c : cases) {
        debuglog::Capture log;
        EXPECT_EQ(Load(c.bytes), nullptr) << c.name;
        EXPECT_TRUE(log.Contains("GIF File Corrupt")) << c.name;
    }
    // A missing trailer after a complete picture is forgiven.
    EXPECT_TRUE(Load(valid.substr(0, valid.size() - 1)));
}

TEST_F(GifFiles, AcceptedByExtension) {
    // No such files are written here: the name decides alone, in upper or lower case.
    for (const char* name : {"a.gif", "b.GIF", "c.GiF"}) EXPECT_TRUE(CFormatGIF::Instance().CanLoad(name)) << name;
    // A name without a dot may be the bare extension, so "gif" is accepted. The std::string makes
    // this a comparison of text, not of pointers.
    for (const char* name : {"a.gifx", "gif", "a.bmp"}) EXPECT_EQ(CFormatGIF::Instance().CanLoad(name), std::string(name) == "gif") << name;
}

TEST_F(GifFiles, RegistryTriesTheReadersInOrder) {
    std::vector<std::string> names;
    for (CImageFormat* format : GetImageFormats()) names.push_back(format->GetName());
    // Guards the begin() + 4 below; formats registered after the fourth are left open.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"BMP Image", "GIF Image", "VEZ Image", "TGA Image"}));

    CContextDescriptor image;
    ASSERT_TRUE(image.Create(3, 2, pixfmt::Indexed8));
    // At a width of 3 index 4 is row 1, column 1, the pixel checked after loading.
    image.GetPixels()[4] = 9;
    // The last two names mislead. BMP content is claimed before the GIF reader gets to judge the
    // extension, and the TGA file has to get past the readers ahead of its own.
    struct Case {
        const char* file;
        CImageFormat* writer;
        const char* reader;
    } cases[] = {{"p.gif", &CFormatGIF::Instance(), "GIF Image"},
                 {"p.tga", &CFormatTGA::Instance(), "TGA Image"},
                 {"bmp-named.gif", &CFormatBMP::Instance(), "BMP Image"},
                 {"tga-named.vez", &CFormatTGA::Instance(), "TGA Image"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.writer->Save(dir_.File(c.file), &image)) << c.file;
        CImageFormat* reader = nullptr;
        std::unique_ptr<CContextDescriptor> loaded = LoadImage(dir_.File(c.file), &reader);
        ASSERT_NE(loaded, nullptr) << c.file;
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetName(), c.reader) << c.file;
        EXPECT_EQ(loaded->GetRowAddress(1)[1], 9) << c.file;
    }
}

}  // namespace
