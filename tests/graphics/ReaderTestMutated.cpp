/*
 * Loads damaged variants of small valid BMP, TGA and GIF files and checks that each is refused or
 * gives a picture within limits. The helpers supply the intact files, two written byte by byte and
 * the GIF through its saver. The test derives cuts and changed bytes from them, loads these
 * through a temporary directory and examines the frames that come back.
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

// Valid small files of each reader's compressed kinds, built by hand.
std::string RleBmp() {
    // Three pixels, a move of one and four copied ones reach column 8 in a picture 6 wide, so even
    // the intact file exercises the cut at the edge.
    const std::string data = Bytes().u8(3).u8(7).u8(0).u8(2).u8(1).u8(0).u8(0).u8(4).u8(1).u8(2).u8(3).u8(4)
                                 .u8(0).u8(0).u8(2).u8(9).u8(0).u8(1).s;
    Bytes b;
    b.u8('B').u8('M').u32(0).u32(0).u32(14 + 40 + 16);
    b.u32(40).u32(6).u32(3).u16(1).u16(8).u32(1).u32(uint32_t(data.size())).u32(0).u32(0).u32(4).u32(0);
    for (int i = 0; i < 4; ++i) b.u32(uint32_t(i) * 0x010101);
    return b.s + data;
}

std::string RleTga() {
    Bytes b;
    b.u8(0).u8(0).u8(10).u16(0).u16(0).u8(0).u16(0).u16(0).u16(5).u16(3).u8(24).u8(0);
    // The low seven bits of a packet byte hold its count less one. Runs of 4 and 6 and 3 plain
    // pixels make 13 of 15; the last packet announces 128 but brings 40 bytes, of which the
    // picture needs 6.
    b.u8(0x83).u8(1).u8(2).u8(3).u8(0x02).raw(Pattern(9, 1)).u8(0x85).u8(9).u8(9).u8(9).u8(0x7F).raw(Pattern(40, 2));
    return b.s;
}

std::string SmallGif(TempDir& dir) {
    CImageSequence sequence;
    for (int f = 0; f < 2; ++f) {
        auto frame = std::make_unique<CContextDescriptor>();
        frame->Create(6, 5, pixfmt::Indexed8);
        const auto data = Pattern(30, uint32_t(f));
        for (int i = 0; i < 30; ++i) frame->GetPixels()[i] = uint8_t(data[size_t(i)] % 5);
        sequence.AddImage(std::move(frame), 40);
    }
    EXPECT_TRUE(CFormatGIF::Instance().SaveSequence(dir.File("src.gif"), &sequence));
    return dir.Read("src.gif");
}

// Every cut and many single-byte changes of a valid file either fail or give
// a picture of sane size; the sanitizer build checks that no read or write
// leaves its buffer.
TEST(ReaderDamage, CutAndChangedFilesStayInBounds) {
    TempDir dir;
    debuglog::Capture quiet;
    struct Case {
        const char* name;
        CImageFormat* reader;
        std::string file;
        const char* path;
    } cases[] = {
        {"bmp", &CFormatBMP::Instance(), RleBmp(), "m.bmp"},
        {"tga", &CFormatTGA::Instance(), RleTga(), "m.tga"},
        {"gif", &CFormatGIF::Instance(), SmallGif(dir), "m.gif"},
    };
    for (const Case& c : cases) {
        dir.Write(c.path, c.file);
        // If the intact file were refused, its variants could be too, and the loop would prove
        // nothing.
        ASSERT_TRUE(c.reader->Load(dir.File(c.path))) << c.name << " (the intact file)";
        // Headers sit at the front and the compressed data at the back; the
        // colour tables between them matter little.
        std::vector<std::string> variants;
        const std::vector<uint8_t> noise = Pattern(c.file.size(), 7);
        for (size_t i = 0; i < c.file.size(); ++i) {
            // Thins out the middle of long files. The BMP's 88 bytes and the TGA's 77 are short
            // enough to be tried at every position.
            if (i >= 40 && i + 128 < c.file.size() && i % 64 != 0) continue;
            variants.push_back(c.file.substr(0, i));
            std::string changed = c.file;
            // Inverts the noise where it equals the original, so that the byte really changes.
            changed[i] = char(noise[i] == uint8_t(c.file[i]) ? ~noise[i] : noise[i]);
            variants.push_back(changed);
        }
        for (const std::string& bytes : variants) {
            dir.Write(c.path, bytes);
            std::unique_ptr<CImageSequence> sequence = c.reader->Load(dir.File(c.path));
            if (!sequence) continue;
            for (const CImageFrame& frame : sequence->Frames())
                for (const CImageLayer& layer : frame.layers) {
                    ASSERT_NE(layer.image, nullptr) << c.name;
                    EXPECT_LE(layer.image->GetWidth(), CImageData::kMaxSide) << c.name;
                    EXPECT_LE(layer.image->GetHeight(), CImageData::kMaxSide) << c.name;
                    // The buffer has to hold its rows in full, or reading them would run past its
                    // end.
                    EXPECT_GE(layer.image->GetSize(),
                              size_t(layer.image->GetLineSize()) * size_t(layer.image->GetHeight()))
                        << c.name;
                }
        }
    }
}

}  // namespace
