/*
 * Checks the VEZ image format from two sides: CImage, which loads and saves such files itself, and
 * CFormatVEZ, which moves them to and from CContextDescriptor records. Tests save pictures or
 * write exact bytes, then check the raw file layout as well as the decoded result. Others feed in
 * damaged files, read blocks at the position of an open CFile, save frame sequences, use the file
 * cache and make the writers of several formats run out of space. SetUp creates a directory for
 * each test and TearDown deletes it, so test files are named through Path.
 */
#include "FileSizeLimit.h"
#include "graphics/BmpReader.h"
#include "graphics/GifReader.h"
#include "graphics/ImageFormat.h"
#include "graphics/TgaReader.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;

class VezFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the tests of one run apart, and the seed helps to separate runs that
        // share the temporary directory.
        dir_ = fs::temp_directory_path() /
               ("gfx_vez_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Runs after a failed assertion too, so the directory goes away with everything the test left
    // in it.
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // A file that cannot be opened gives an empty vector, so check the size before indexing when
    // the file may be absent.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Opening for output truncates, so an existing file is replaced. The stream closes on return,
    // which puts the bytes in the file before a test loads it.
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path dir_;
};

// The buffer gets the bytes 5, 42, 79 and so on modulo 256. Because 37 is odd, the sequence
// repeats only after 256 bytes, so a lost or shifted byte shows up in a comparison.
CImage Filled(int w, int h, int depth, uint32_t key) {
    CImage image(w, h, depth, 0, key);
    for (size_t i = 0; i < image.GetDataSize(); ++i) image.GetData()[i] = uint8_t(i * 37 + 5);
    return image;
}

TEST_F(VezFiles, ImageRoundTripsEveryTypeAndDepth) {
    CPalette palette;
    palette.SetColor(7, 1, 2, 3);
    for (int depth : {1, 4, 8, 15, 16, 24, 32}) {
        for (int type : {1, 5, 6, 7}) {
            // Type 1 is pixels alone, 5 adds a run list, 6 a palette and 7 both. The two flags go
            // to Save, which must arrive at the same type number in byte 0.
            const bool runs = type == 5 || type == 7, withPalette = type == 6 || type == 7;
            if (runs && depth < 8) continue;  // run lists need whole-byte pixels
            CImage image = Filled(5, 3, depth, depth >= 8 ? 0x0505 : 0);
            const std::string path = Path("img" + std::to_string(depth) + "_" + std::to_string(type) + ".vez");
            ASSERT_EQ(image.Save(path, runs, withPalette ? &palette : nullptr), 1);
            const std::vector<uint8_t> bytes = Read(path);
            ASSERT_GE(bytes.size(), 14u);
            EXPECT_EQ(bytes[0], type);
            EXPECT_EQ(bytes[1], depth);
            // The pixels follow a 14-byte header. After them come the run list, behind its 4-byte
            // length, and then the palette: one byte plus 256 entries of 3 bytes, 769 in all.
            const size_t pixelEnd = 14 + image.GetDataSize();
            size_t expectSize = pixelEnd + (runs ? 4 + image.GetRunListSize() : 0) + (withPalette ? 769 : 0);
            EXPECT_EQ(bytes.size(), expectSize) << depth << "/" << type;
            // The palette is found from the end of the file, which works with and without a run
            // list. Its first byte is zero; entry 7 starts 7 * 3 = 21 bytes into the colours, with
            // the red value 1.
            if (withPalette) {
                EXPECT_EQ(bytes[bytes.size() - 769], 0);
                EXPECT_EQ(bytes[bytes.size() - 768 + 21], 1);
            }

            CImage back;
            ASSERT_EQ(back.Load(path), 1);
            EXPECT_EQ(back.GetDepth(), depth);
            EXPECT_EQ(back.GetWidth(), 5);
            EXPECT_EQ(back.GetHeight(), 3);
            EXPECT_EQ(back.GetRawColorKey(), image.GetRawColorKey());
            EXPECT_EQ(std::vector<uint8_t>(back.GetData(), back.GetData() + back.GetDataSize()),
                      std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetDataSize()));
            // A file saved without a run list must come back with an empty one, not with one made
            // during loading.
            EXPECT_EQ(back.GetRunList(), runs ? image.GetRunList() : std::vector<uint8_t>());
        }
    }
}

TEST_F(VezFiles, SixteenBitWithRunListLayout) {
    CImage image(2, 1, 16, 0, 0xF81F);
    // One pixel has the colour key and the other does not, so the run list has to describe both
    // kinds.
    pix::Write16(image.GetData(), 0xF81F);
    pix::Write16(image.GetData() + 2, 0x1234);
    ASSERT_TRUE(image.Compress());
    // The comparison fixes each byte of the file: type, depth, a 32-bit 1, width, height and a
    // 32-bit key, then pixels and run list. Numbers are little-endian, so 0xF81F is stored as 1F
    // F8.
    ASSERT_EQ(image.Save(Path("a.vez"), true), 1);
    EXPECT_EQ(Read(Path("a.vez")),
              (std::vector<uint8_t>{5, 16, 1, 0, 0, 0, 2, 0, 1, 0, 0x1F, 0xF8, 0, 0,  // header
                                    0x1F, 0xF8, 0x34, 0x12,                            // pixels
                                    4, 0, 0, 0, 2, 0, 0x81, 0x01}));                   // run list
}

TEST_F(VezFiles, ReaderSavesAndLoadsRecords) {
    // 8 bits with a palette: type 6, palette after one zero byte.
    CContextDescriptor indexed;
    ASSERT_TRUE(indexed.Create(3, 2, pixfmt::Indexed8));
    indexed.GetPalette()->SetColor(255, 9, 8, 7);
    indexed.GetPixels()[4] = 255;
    CFormatVEZ& vez = CFormatVEZ::Instance();
    ASSERT_TRUE(vez.Save(Path("p.vez"), &indexed));
    std::vector<uint8_t> bytes = Read(Path("p.vez"));
    // 14 header bytes, 6 pixels, the zero byte and 768 colour bytes. The colours start at 21, and
    // entry 255 lies 255 * 3 = 765 bytes further on.
    ASSERT_EQ(bytes.size(), 14u + 6 + 1 + 768);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[20], 0);
    EXPECT_EQ(bytes[21 + 765], 9);
    auto sequence = vez.Load(Path("p.vez"));
    ASSERT_TRUE(sequence && sequence->GetFirstImage());
    const CContextDescriptor& loaded = *sequence->GetFirstImage();
    EXPECT_EQ(loaded.GetFormat(), pixfmt::Indexed8);
    ASSERT_NE(loaded.GetPalette(), nullptr);
    EXPECT_EQ(loaded.GetPalette()->GetRGB(255), 0x090807u);
    EXPECT_EQ(loaded.GetPixels()[4], 255);

    // Format 7 comes back as format 6, the fourth byte kept.
    CContextDescriptor argb;
    ASSERT_TRUE(argb.Create(1, 1, pixfmt::ARGB32));
    pix::Write32(argb.GetPixels(), 0x80123456);
    // The mixed case of the extension must not keep LoadImage from finding the reader.
    ASSERT_TRUE(vez.Save(Path("q.VeZ"), &argb));
    auto back = LoadImage(Path("q.VeZ"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFormat(), pixfmt::XRGB32);
    EXPECT_EQ(pix::Read32(back->GetPixels()), 0x80123456u);

    // A record with a wider pitch is written with rows of line size.
    CContextDescriptor padded;
    // A row holds 2 bytes but the pitch is 8, so the second row starts at offset 8 in memory and
    // at 14 + 2 = 16 in the file.
    ASSERT_TRUE(padded.Create(1, 2, pixfmt::RGB555, 8));
    pix::Write16(padded.GetPixels() + 8, 0x7FFF);
    ASSERT_TRUE(vez.Save(Path("r.vez"), &padded));
    bytes = Read(Path("r.vez"));
    EXPECT_EQ(bytes.size(), 14u + 4);
    EXPECT_EQ(pix::Read16(&bytes[16]), 0x7FFF);

    CContextDescriptor alpha;
    ASSERT_TRUE(alpha.Create(1, 1, pixfmt::Alpha8));
    EXPECT_FALSE(vez.CanSave(&alpha));
    // A picture that cannot be saved leaves no file behind.
    EXPECT_FALSE(vez.Save(Path("s.vez"), &alpha));
    EXPECT_FALSE(fs::exists(Path("s.vez")));
}

TEST_F(VezFiles, ReaderAcceptanceRules) {
    CFormatVEZ& vez = CFormatVEZ::Instance();
    // Type 2 is turned down by CanLoad, yet Load returns a sequence whose first image has no
    // pixels. A non-null image is therefore no proof of decoded data.
    Write(Path("two.vez"), {2, 16, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(vez.CanLoad(Path("two.vez")));
    auto sequence = vez.Load(Path("two.vez"));
    ASSERT_TRUE(sequence);
    ASSERT_NE(sequence->GetFirstImage(), nullptr);
    EXPECT_EQ(sequence->GetFirstImage()->GetPixels(), nullptr);

    CImage image = Filled(2, 2, 16, 0);
    ASSERT_EQ(image.Save(Path("pic.png"), false), 1);
    // CanLoad accepts these contents under a .png name, while Load returns null for the same file,
    // so one answer does not predict the other.
    EXPECT_TRUE(vez.CanLoad(Path("pic.png")));
    EXPECT_EQ(vez.Load(Path("pic.png")), nullptr);
    EXPECT_EQ(vez.Load(Path("missing.vez")), nullptr);
    EXPECT_EQ(LoadImage(Path("missing.vez")), nullptr);

    // The reader order, and the reader reported by LoadImage.
    std::vector<std::string> names;
    for (CImageFormat* format : GetImageFormats()) names.push_back(format->GetName());
    ASSERT_FALSE(names.empty());
    const std::vector<std::string> order{"BMP Image", "GIF Image", "VEZ Image", "TGA Image"};
    // Only the relative order counts: `last` is the position of the latest known name and may not
    // go down. BMP, TGA, GIF would give 0, 3, 1 and fail. Readers outside the list are skipped, so
    // registering another one leaves the test valid.
    size_t last = 0;
    for (const std::string& name : names) {
        const auto it = std::find(order.begin(), order.end(), name);
        if (it == order.end()) continue;
        EXPECT_GE(size_t(it - order.begin()), last) << name;
        last = size_t(it - order.begin());
    }
    ASSERT_EQ(image.Save(Path("pic.vez"), true), 1);
    CImageFormat* reader = nullptr;
    // The second argument receives the reader that took the file; it is compared by address with
    // the single instance.
    auto record = LoadImage(Path("pic.vez"), &reader);
    ASSERT_TRUE(record);
    EXPECT_EQ(reader, &vez);
    EXPECT_EQ(record->GetFormat(), pixfmt::RGB565);
    EXPECT_EQ(std::memcmp(record->GetPixels(), image.GetData(), image.GetDataSize()), 0);
    EXPECT_EQ(FindImageFormat("VEZ Image"), &vez);
    EXPECT_EQ(vez.GetFilter(), "*.vez");
}

TEST_F(VezFiles, DamagedFilesFailCleanly) {
    // Truncated pixels: the file cannot hold the size its header names, so
    // it is refused before anything is allocated; a truncated run list is
    // rebuilt.
    CImage image = Filled(4, 4, 16, 0x0505);
    ASSERT_EQ(image.Save(Path("full.vez"), true), 1);
    std::vector<uint8_t> bytes = Read(Path("full.vez"));
    // Keeps the header and 10 of the 32 pixel bytes that 4 x 4 pixels of 16 bits need.
    Write(Path("cut.vez"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14 + 10));
    CImage cut;
    EXPECT_EQ(cut.Load(Path("cut.vez")), 0);
    EXPECT_EQ(CFormatVEZ::Instance().Load(Path("cut.vez")), nullptr);
    // Here all pixels survive, with the 4-byte list length and the first 2 bytes of the list. The
    // pixels are enough to make the list again, so the load succeeds.
    Write(Path("cutlist.vez"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14 + 32 + 4 + 2));
    CImage cutList;
    ASSERT_EQ(cutList.Load(Path("cutlist.vez")), 1);
    EXPECT_EQ(cutList.GetPixel(3, 3), image.GetPixel(3, 3));
    EXPECT_TRUE(cutList.HasRunList());
    EXPECT_TRUE(cutList.RunListValid(cutList.GetRunList()));
    // 4096 x 4096 at 32 bits in a 14-byte file: nothing is allocated.
    Write(Path("big.vez"), {1, 32, 1, 0, 0, 0, 0x00, 0x10, 0x00, 0x10, 0, 0, 0, 0});
    CImage big;
    // The header asks for 4096 * 4096 * 4 bytes, 64 MB, and no pixel byte follows it.
    EXPECT_EQ(big.Load(Path("big.vez")), 0);
    EXPECT_EQ(big.GetData(), nullptr);
    EXPECT_EQ(CFormatVEZ::Instance().Load(Path("big.vez")), nullptr);

    // A run list that does not describe the image is replaced by our own.
    std::vector<uint8_t> bad = bytes;
    // Offset 52 is the third byte of the run list, after 14 header bytes, 32 pixel bytes, the
    // 4-byte length and two list bytes.
    bad[14 + 32 + 4 + 2] = 0x7F;  // a run far longer than the row
    Write(Path("bad.vez"), bad);
    CImage fixed;
    ASSERT_EQ(fixed.Load(Path("bad.vez")), 1);
    // The replacement must equal the list of the undamaged picture, byte for byte.
    EXPECT_EQ(fixed.GetRunList(), image.GetRunList());

    // Huge dimensions and huge run-list sizes never allocate.
    Write(Path("huge.vez"), {1, 32, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    // Both message checks further down read from this capture, so it has to exist before the loads
    // that log.
    debuglog::Capture log;
    CImage huge;
    EXPECT_EQ(huge.Load(Path("huge.vez")), 0);
    EXPECT_EQ(huge.GetData(), nullptr);
    EXPECT_TRUE(log.Contains("Fehler: Image.LoadAt Could'nt load Image."));
    EXPECT_EQ(CFormatVEZ::Instance().Load(Path("huge.vez")), nullptr);
    EXPECT_EQ(LoadImage(Path("huge.vez")), nullptr);

    // A 1 x 1 picture with pixel bytes 1 and 2, then a list length of 0x7FFFFFFF with nothing
    // behind it. The pixel is complete, so the picture loads and gets a list of its own making.
    std::vector<uint8_t> list = {5, 16, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0x7F};
    Write(Path("list.vez"), list);
    CImage listed;
    ASSERT_EQ(listed.Load(Path("list.vez")), 1);
    EXPECT_EQ(listed.GetRunList(), (std::vector<uint8_t>{1, 0, 0}));
    auto record = LoadImage(Path("list.vez"));
    ASSERT_TRUE(record);
    EXPECT_EQ(pix::Read16(record->GetPixels()), 0x0201);

    // Empty and header-only files.
    Write(Path("empty.vez"), {});
    EXPECT_EQ(LoadImage(Path("empty.vez")), nullptr);
    // The single byte is a valid type, but the rest of the header is absent.
    Write(Path("header.vez"), {1});
    CImage header;
    EXPECT_EQ(header.Load(Path("header.vez")), 0);

    EXPECT_EQ(CImage().Load(Path("nothere.vez")), 0);
    EXPECT_TRUE(log.Contains("Fehler: Image.Load Could'nt load " + Path("nothere.vez") + "."));
}

TEST_F(VezFiles, BlocksAtTheFilePosition) {
    // A glyph block: width, height, rows; depth 16 is read as 15.
    Write(Path("font.bin"), {2, 0, 1, 0, 0x1F, 0x7C, 0xE0, 0x03, 0xAA});
    CFile file;
    ASSERT_TRUE(file.Open(Path("font.bin"), FILE_READ));
    CImage glyph;
    // The block carries no depth, so the caller passes it in.
    ASSERT_EQ(glyph.LoadBTNAt(&file, 16), 1);
    EXPECT_EQ(glyph.GetDepth(), 15);
    EXPECT_EQ(glyph.GetPixel(1, 0), 0x03E0u);
    // Width, height and two 16-bit pixels take 8 bytes. Reading the ninth next shows that the load
    // stopped at the end of the block, which matters when blocks follow one another.
    EXPECT_EQ(file.ReadU8(), 0xAA);

    debuglog::Capture log;
    // A null file is an allowed argument for these calls: each returns failure and logs a message
    // of its own.
    EXPECT_EQ(glyph.LoadBTNAt(nullptr, 16), 0);
    EXPECT_EQ(glyph.LoadAt(nullptr), 0);
    EXPECT_EQ(glyph.SaveAt(nullptr), 0);
    CPalette palette;
    EXPECT_FALSE(palette.LoadAt(nullptr));
    EXPECT_TRUE(log.Contains("Fehler: Image.LoadBTNAt No Filehandle."));
    EXPECT_TRUE(log.Contains("Fehler: Image.LoadAt Could'nt load Image."));
    EXPECT_TRUE(log.Contains("Fehler: Image.SaveAt Could'nt save Image."));
    EXPECT_TRUE(log.Contains("Fehler: CPalette.LoadAt Could'nt load Palette."));

    // A short palette file leaves the remaining entries black.
    Write(Path("pal.bin"), {10, 20, 30, 40});
    CFile pal;
    ASSERT_TRUE(pal.Open(Path("pal.bin"), FILE_READ));
    // Shrinking the palette first shows that LoadAt restores 256 entries whatever the count was
    // before.
    palette.Resize(3);
    ASSERT_TRUE(palette.LoadAt(&pal));
    EXPECT_EQ(palette.GetCount(), 256);
    EXPECT_EQ(palette.GetRGB(0), 0x0A141Eu);
    // The fourth byte, 40 or 0x28, is the red of entry 1. Its green and blue are past the end of
    // the file and become zero.
    EXPECT_EQ(palette.GetRGB(1), 0x280000u);
}

TEST_F(VezFiles, SequencesAndCache) {
    CFormatVEZ& vez = CFormatVEZ::Instance();
    EXPECT_FALSE(vez.SaveSequence(Path("x.vez"), nullptr));
    CImageSequence sequence;
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_unique<CContextDescriptor>();
        ASSERT_TRUE(record->Create(2, 1, pixfmt::RGB555));
        pix::Write16(record->GetPixels(), uint32_t(i + 1));
        sequence.AddImage(std::move(record), 100);
    }
    ASSERT_TRUE(vez.CanSaveSequence(&sequence));
    ASSERT_TRUE(vez.SaveSequence(Path("anim.vez"), &sequence));
    const std::vector<uint8_t> bytes = Read(Path("anim.vez"));
    // A 10-byte file header is followed by 20 bytes for each frame: 16 that begin with the delay
    // and 4 of pixels, 50 bytes in all. The first pixel is therefore at 10 + 16 = 26.
    ASSERT_EQ(bytes.size(), 10u + 2 * (8 + 8 + 4));
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes[1], 15);
    EXPECT_EQ(pix::Read32(&bytes[2]), 2u);
    float delay = 0;
    // Copied because offset 10 need not be aligned for a float. The delay of 100 given to AddImage
    // is stored as 0.1.
    std::memcpy(&delay, &bytes[10], 4);
    EXPECT_FLOAT_EQ(delay, 0.1f);
    EXPECT_EQ(pix::Read16(&bytes[10 + 8 + 8]), 1);

    // One frame is a plain image file.
    CImageSequence single;
    // This takes the image out of frame 0, so `sequence` is no longer fit for saving afterwards.
    single.AddImage(std::move(sequence.Frames()[0].layers[0].image));
    ASSERT_TRUE(vez.SaveSequence(Path("one.vez"), &single));
    EXPECT_EQ(Read(Path("one.vez"))[0], 1);

    CImageFileCache cache;
    const CImageFileCache::Entry* first = cache.Load(Path("one.vez"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->image->GetDepth(), 15);
    fs::remove(Path("one.vez"));  // the cache does not open it again
    EXPECT_EQ(cache.Load(Path("one.vez")), first);
    EXPECT_EQ(cache.Load(Path("nothing.vez")), nullptr);
    // The failed load counts as an entry as well, which makes two: one.vez and nothing.vez.
    EXPECT_EQ(cache.Size(), 2u);
    // Once the entries are gone the cache has to go back to the disk, where one.vez was removed
    // above.
    cache.Clear();
    EXPECT_EQ(cache.Load(Path("one.vez")), nullptr);
}

TEST_F(VezFiles, AFailedSaveOfAnyImageFileKeepsTheOldFile) {
    // 64 x 64 pictures in 8 bits are 4 KB or more in every format; the disk
    // takes 1 KB. Every writer must say it failed and leave the old file.
    CImage picture = Filled(64, 64, 16, 0);
    CContextDescriptor indexed;
    ASSERT_TRUE(indexed.Create(64, 64, pixfmt::Indexed8));
    // Neighbouring pixels differ by 13, or by 14 across a row end, so run-length packing cannot
    // shrink this picture.
    for (int i = 0; i < 64 * 64; ++i) indexed.GetPixels()[i] = uint8_t(i * 13 + i / 64);
    CImageSequence frames;
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_unique<CContextDescriptor>();
        ASSERT_TRUE(record->Create(64, 64, pixfmt::RGB555));
        frames.AddImage(std::move(record), 100);
    }
    // Brings the writers to one signature, path in and success out; CImage::Save returns a number,
    // so 1 is turned into true. The lambdas refer to the pictures above, which must outlive this
    // list.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> writers = {
        {"CImage::Save", [&](const std::string& p) { return picture.Save(p, false, nullptr) == 1; }},
        {"CImage::Save with runs", [&](const std::string& p) { return picture.Save(p, true, nullptr) == 1; }},
        {"VEZ", [&](const std::string& p) { return CFormatVEZ::Instance().Save(p, &indexed); }},
        {"VEZ sequence", [&](const std::string& p) { return CFormatVEZ::Instance().SaveSequence(p, &frames); }},
        {"BMP", [&](const std::string& p) { return CFormatBMP::Instance().Save(p, &indexed); }},
        {"GIF", [&](const std::string& p) { return CFormatGIF::Instance().Save(p, &indexed); }},
        {"TGA", [&](const std::string& p) { return CFormatTGA::Instance().Save(p, &indexed); }},
    };
    const std::vector<uint8_t> old(3000, 0x5A);
    for (const auto& [name, save] : writers) {
        const std::string path = Path("old.img");
        // Puts the old contents back on each pass, because the previous writer replaced them in
        // its successful save.
        Write(path, old);
        EXPECT_EQ(SaveUnderFileSizeLimit(1024, [&] { return save(path); }), 0) << name;
        EXPECT_EQ(Read(path), old) << name;
        // Neither the target nor a half-written temporary file beside it may show that the save
        // was tried.
        EXPECT_FALSE(fs::exists(path + ".tmp")) << name;
        // With room the same writer succeeds.
        EXPECT_TRUE(save(path)) << name;
        EXPECT_NE(Read(path), old) << name;
    }
}

}  // namespace
