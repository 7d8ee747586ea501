/*
 * Checks how CImage draws, compresses, converts, cuts and reads back pixels against in-memory
 * pages. Tests build small images byte by byte, draw them with PutImage under various mode flags,
 * and compare the page with values worked out by hand or by a plain per-pixel loop. Page16 and
 * Sprite supply the common page and picture, and Pixels turns a page into a vector for
 * whole-picture comparison. Since a first draw may convert an image to the page's depth, tests
 * that expect raw 5-6-5 values skip themselves when the page reports another depth. Failure paths
 * are checked through debuglog::Capture, which has to exist before the call whose message is
 * wanted.
 */
#include "graphics/ContextDescriptor.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kKey16 = 0xF81F;  // magenta in 5-6-5

// A 16-bit page the size the game tests use.
std::unique_ptr<CDirectXPage> Page16() {
    // Headless mode is chosen before the page is constructed, so that Create already runs under
    // it.
    platform::UseHeadless();
    auto page = std::make_unique<CDirectXPage>();
    EXPECT_TRUE(page->Create(40, 30, 16));
    return page;
}

// A 16-bit sprite: a frame of key pixels around distinct opaque values, plus
// a key hole in the middle.
CImage Sprite(int w = 7, int h = 5) {
    CImage image(w, h, 16, 0, kKey16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The key covers the top row, the left and right columns and the centre; the bottom
            // row stays opaque between its ends. For 7 x 5 the hole is at (3, 2).
            const bool key = x == 0 || y == 0 || x == w - 1 || (x == w / 2 && y == h / 2);
            // 1 + x + 16 * y is unique while the width is at most 16, and never 0, so a drawn
            // pixel can't be mistaken for a blank page. In the default sprite (1, 1) holds 18.
            pix::Write16(image.GetData() + y * image.GetRowSize() + x * 2, key ? kKey16 : uint32_t(1 + x + 16 * y));
        }
    return image;
}

// Values come out row by row, so pixel (x, y) sits at index y * width + x. The expected pictures
// below are indexed the same way.
std::vector<uint32_t> Pixels(const CGfxPage& page) {
    std::vector<uint32_t> out;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x) out.push_back(page.GetPixel(x, y));
    return out;
}


TEST(Image, CompressBuildsRunsPerRow) {
    CImage plain(3, 2, 16, 0, kKey16);
    ASSERT_TRUE(plain.Compress());
    // Each row starts with its byte count, low byte first, followed by the run bytes. The high bit
    // of a run byte marks key pixels and the low seven bits give the length; a length of 0 stands
    // for the whole row when it is all of one kind, as in these two opaque rows.
    EXPECT_EQ(plain.GetRunList(), (std::vector<uint8_t>{1, 0, 0x00, 1, 0, 0x00}));

    CImage wide(300, 1, 8, 0, 7);
    // Only the first 130 pixels get the key value 7. The other 170 are left as constructed and
    // must differ from 7 to count as opaque.
    for (int x = 0; x < 130; ++x) wide.GetData()[x] = 7;
    ASSERT_TRUE(wide.Compress());
    // 130 transparent (127 + 3), then 170 opaque (127 + 43).
    EXPECT_EQ(wide.GetRunList(), (std::vector<uint8_t>{4, 0, 0xFF, 0x83, 127, 43}));

    CImage sprite = Sprite();
    ASSERT_TRUE(sprite.Compress());
    EXPECT_TRUE(sprite.RunListValid(sprite.GetRunList()));
    // Row 0 is all key: one byte 0x80.
    EXPECT_EQ(sprite.GetRunList()[0], 1);
    // Index 2 is the first run byte, because the row's two-byte count comes before it. 0x80 is the
    // key flag with length 0, a whole row of key.
    EXPECT_EQ(sprite.GetRunList()[2], 0x80);
}

TEST(Image, RunListDrawMatchesKeyedDrawWhereverItIsClipped) {
    CImage sprite = Sprite(9, 6);
    ASSERT_TRUE(sprite.Compress());
    // Positions cross each edge of the clip rectangle set below, whose bounds are inclusive. At
    // (-8, -5) the 9 x 6 sprite ends at (0, 0), before the clip starts at 1, and at (38, 28) it
    // begins right of column 37: nothing is visible, yet PutImage must still return 1.
    const struct {
        int x, y;
    } places[] = {{-4, 3}, {35, 2}, {10, -3}, {12, 27}, {-8, -5}, {38, 28}, {5, 5}};
    for (const auto& p : places) {
        auto keyed = Page16(), runs = Page16();
        // The background differs from 0 and from the sprite's values, so a key pixel drawn by
        // mistake, or an opaque one left out, changes the comparison.
        for (auto* page : {keyed.get(), runs.get()}) page->FillBox(0, 0, 39, 29, 0x1111);
        keyed->SetClip(1, 1, 37, 28);
        runs->SetClip(1, 1, 37, 28);
        EXPECT_EQ(sprite.PutImage(*keyed, p.x, p.y, PUT_TRANSPARENT), 1);
        EXPECT_EQ(sprite.PutImage(*runs, p.x, p.y, PUT_AUTO), 1);
        EXPECT_EQ(Pixels(*keyed), Pixels(*runs)) << p.x << "," << p.y;
    }
}

// Run-list draws at every depth against the picture worked out pixel by
// pixel: opaque runs of every length from 1 pixel to longer than the copy's
// largest step, the sprite cut at each page edge, at each corner and by an
// inner clip.
TEST(Image, RunListDrawsEveryRunLengthAtEveryDepthAndCut) {
    const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};
    constexpr int kW = 261, kH = 9, kPageW = 300, kPageH = 24;
    for (const int depth : {8, 16, 24, 32}) {
        platform::UseHeadless();
        // A throwaway page reveals which depth Create really gives. The sprite must be built in
        // that depth, because its raw bytes are later compared with page pixels without any
        // conversion.
        auto probe = std::make_unique<CDirectXPage>();
        ASSERT_TRUE(probe->Create(kPageW, kPageH, depth));
        const int pageDepth = probe->GetDepth();  // 16 may be kept as 15
        // 15 bits are stored in two bytes, but 15 / 8 would give 1, hence the special case.
        const int bpp = pageDepth == 15 ? 2 : pageDepth / 8;
        // Shifting a 32-bit 1 by 32 is undefined, so the four-byte mask is written out instead of
        // computed.
        const uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
        const uint32_t key = 0x5A5A5A5Au & mask;
        CImage sprite(kW, kH, pageDepth, 0, key);
        uint32_t seed = uint32_t(depth);
        // The comma makes the lambda advance the seed and then return it without its lowest seven
        // bits, which repeat after short periods in a generator of this kind. The fixed seed gives
        // the same picture on each run.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 7; };
        for (int y = 0; y < kH; ++y) {
            // Row y starts y entries into the length table, and even rows open with an opaque run,
            // odd ones with a gap. Row 0 therefore has pixel 0 opaque, 1 key, 2 and 3 opaque, 4
            // key. The index i moves on only for opaque runs.
            int x = 0, i = y;
            bool opaque = y % 2 == 0;
            while (x < kW) {
                // Key gaps of 1 to 3 pixels between runs of the listed lengths.
                const int len = opaque ? lengths[i++ % std::size(lengths)] : 1 + y % 3;
                // The last run of a row is cut at the sprite's width, so x never passes kW and the
                // writes stay inside the row.
                for (int end = std::min(kW, x + len); x < end; ++x) {
                    uint32_t v = opaque ? next() & mask : key;
                    // A random value equal to the key would punch a hole in an opaque run.
                    // Flipping the lowest bit avoids that: at 8 bits 0x5A becomes 0x5B.
                    if (opaque && v == key) v ^= 1;
                    uint8_t* p = sprite.GetData() + y * sprite.GetRowSize() + x * bpp;
                    for (int b = 0; b < bpp; ++b) p[b] = uint8_t(v >> (8 * b));
                }
                opaque = !opaque;
            }
        }
        // Only the copy is compressed and drawn. The original remains the plain reference from
        // which the expected picture is read.
        CImage runs(sprite);
        ASSERT_TRUE(runs.Compress());
        // The first position fits entirely, the others are cut. For example kPageW - kW + 13 is
        // 52, so columns up to 312 are asked for and the last 13 fall off a 300-pixel page; kPageH
        // - 5 is 19, which leaves five of the nine rows.
        const struct Place {
            int x, y;
            bool innerClip;
        } places[] = {{20, 7, false},  {-9, 5, false},  {kPageW - kW + 13, 4, false}, {25, -4, false},
                      {30, kPageH - 5, false}, {-40, -6, false}, {kPageW - 200, kPageH - 3, false},
                      {-1, 8, true}, {kPageW - kW + 1, -1, true}, {0, 0, true}};
        for (const Place& at : places) {
            auto page = std::make_unique<CDirectXPage>();
            ASSERT_TRUE(page->Create(kPageW, kPageH, depth));
            // Noise under the sprite makes a key pixel that overwrites the page visible almost
            // wherever it happens; a flat background could hide some errors.
            for (int y = 0; y < kPageH; ++y)
                for (int x = 0; x < kPageW; ++x) page->PutPixel(x, y, next() & mask, true);
            const int left = at.innerClip ? 3 : 0, top = at.innerClip ? 2 : 0;
            const int right = at.innerClip ? kPageW - 4 : kPageW - 1, bottom = at.innerClip ? kPageH - 3 : kPageH - 1;
            page->SetClip(left, top, right, bottom);
            // The picture is copied before the draw, so pixels outside the clip or under the key
            // are expected to keep their old values.
            std::vector<uint32_t> expect = Pixels(*page);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int tx = at.x + x, ty = at.y + y;
                    // Right and bottom are the last columns and rows still drawn, so only
                    // coordinates beyond them are skipped.
                    if (tx < left || ty < top || tx > right || ty > bottom) continue;
                    const uint8_t* p = sprite.GetData() + y * sprite.GetRowSize() + x * bpp;
                    uint32_t v = 0;
                    // Bytes are joined lowest first, mirroring how the sprite was filled, so one
                    // loop serves every pixel size.
                    for (int b = 0; b < bpp; ++b) v |= uint32_t(p[b]) << (8 * b);
                    if (v != key) expect[size_t(ty) * kPageW + size_t(tx)] = v;
                }
            EXPECT_EQ(runs.PutImage(*page, at.x, at.y, PUT_AUTO), 1);
            // Comparing inside EXPECT_TRUE keeps the 7200 pixel values out of a failure report,
            // which then names just the depth and the position.
            EXPECT_TRUE(Pixels(*page) == expect)
                << "depth " << pageDepth << " at " << at.x << "," << at.y << (at.innerClip ? " inner clip" : "");
        }
    }
}

TEST(Image, MirroredDrawsHonourTheKey) {
    CImage sprite(3, 2, 16, 0, kKey16);
    const uint16_t rows[2][3] = {{1, 2, kKey16}, {4, 5, 6}};
    // The factor 6 is three pixels of two bytes, which relies on rows having no padding.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) pix::Write16(sprite.GetData() + y * 6 + x * 2, rows[y][x]);
    // A 9 is page background left standing under the key. Mirrored in x, the row 1, 2, key becomes
    // key, 2, 1 and so shows as 9, 2, 1. Mode 0 ignores the key, so 0xF81F itself lands on the
    // page.
    const struct {
        int mode;
        uint32_t expect[2][3];
    } cases[] = {
        {PUT_TRANSPARENT, {{1, 2, 9}, {4, 5, 6}}},
        {PUT_TRANSPARENT | PUT_MIRROR_X, {{9, 2, 1}, {6, 5, 4}}},
        {PUT_TRANSPARENT | PUT_MIRROR_Y, {{4, 5, 6}, {1, 2, 9}}},
        {PUT_TRANSPARENT | PUT_MIRROR_X | PUT_MIRROR_Y, {{6, 5, 4}, {9, 2, 1}}},
        {0, {{1, 2, kKey16}, {4, 5, 6}}},
    };
    for (const auto& c : cases) {
        auto page = Page16();
        if (page->GetDepth() != 16) GTEST_SKIP() << "display is not 5-6-5";
        page->FillBox(0, 0, 39, 29, 9);
        // The origin is added to the draw position, so x = 2 lands in column 12. It is set back to
        // 0 before reading, so that GetPixel is asked for plain page coordinates.
        page->OriginX = 10;
        sprite.PutImage(*page, 2, 3, c.mode);
        page->OriginX = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(page->GetPixel(12 + x, 3 + y), c.expect[y][x]) << c.mode;
    }
    // Mirrored and clipped: the visible columns are the mirrored ones.
    auto page = Page16();
    // Only columns 0 and 1 are open. The second row, 4 5 6, reads 6 5 4 when mirrored, so 6 and 5
    // must appear; clipping the source before mirroring would show 5 and 4.
    page->SetClip(0, 0, 1, 29);
    sprite.PutImage(*page, 0, 0, PUT_TRANSPARENT | PUT_MIRROR_X);
    EXPECT_EQ(page->GetPixel(0, 1), 6u);
    EXPECT_EQ(page->GetPixel(1, 1), 5u);
    EXPECT_EQ(page->GetPixel(2, 1), 0u);
}

// The keyed and run-list draws at 15 and 16 bits against the rule written out
// pixel by pixel: key pixels leave the page alone, others replace it or, with
// PUT_BLEND50, average with it channel by channel. The sprite is wide enough
// for the eight-pixel steps and their tails, and is clipped on every side.
TEST(Image, SixteenBitDrawsFollowThePerPixelRule) {
    for (const int depth : {15, 16}) {
        const uint32_t key = depth == 16 ? kKey16 : 0x7C1F;
        // M clears the low bits of each channel so that halving the sum can't push a bit into the
        // channel below. At 15 bits that is one bit per channel; at 16 bits green loses its lowest
        // two.
        const uint32_t M = depth == 16 ? 0xF79E : 0x7BDE;
        const uint32_t top = depth == 16 ? 0xFFFF : 0x7FFF;
        CImage sprite(37, 9, depth, 0, key);
        uint32_t seed = 99;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        // About a quarter of the pixels are key, and a fifth of the rest have all bits set, the
        // largest input for the blend. A random value that happens to equal the key does no harm,
        // as the reference loop treats it as key too.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x)
                pix::Write16(sprite.GetData() + y * sprite.GetRowSize() + x * 2,
                             next() % 4 == 0 ? key : next() % 5 == 0 ? top : next() & top);
        CImage runs(sprite);
        ASSERT_TRUE(runs.Compress());
        // Each mode meets a fresh page at each position. On the 48 x 30 page, (-30, -4) leaves the
        // last 7 columns and 5 rows of the sprite visible, (9, 25) the top 5 rows, and (20, 1) the
        // first 28 columns.
        for (const int mode : {int(PUT_TRANSPARENT), PUT_TRANSPARENT | PUT_BLEND50, PUT_TRANSPARENT | PUT_MIRROR_Y, int(PUT_AUTO)})
            for (const auto& [px, py] : std::vector<std::pair<int, int>>{{0, 0}, {-5, 3}, {-30, -4}, {9, 25}, {20, 1}}) {
                // The window page keeps 15 bits, the headless screen page 16.
                platform::UseHeadless();
                CWinGPage window;
                CDirectXPage screen;
                const bool created = depth == 15 ? window.Create(48, 30, depth) : screen.Create(48, 30, depth);
                ASSERT_TRUE(created);
                // Just one of the two pages has been created. The reference picks that one, and
                // the rest of the loop works through the common base class.
                CGfxPage& page = depth == 15 ? static_cast<CGfxPage&>(window) : screen;
                ASSERT_EQ(page.GetDepth(), depth);
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 48; ++x) page.PutPixel(x, y, next() % 3 == 0 ? top : next() & top);
                std::vector<uint32_t> expect = Pixels(page);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 37; ++x) {
                        const int tx = px + x, ty = py + y;
                        if (tx < 0 || ty < 0 || tx >= 48 || ty >= 30) continue;
                        // Mirroring reverses the source rows, not the target position: page row py
                        // shows sprite row 8.
                        const int sy = mode & PUT_MIRROR_Y ? 8 - y : y;
                        const uint32_t v = pix::Read16(sprite.GetData() + sy * sprite.GetRowSize() + x * 2);
                        if (v == key) continue;
                        uint32_t& d = expect[size_t(ty) * 48 + tx];
                        // The sum of two masked 16-bit values needs up to 17 bits, which a
                        // uint32_t holds. White over black at 16 bits gives 0xF79E >> 1 = 0x7BCF.
                        d = mode & PUT_BLEND50 ? ((d & M) + (v & M)) >> 1 : v;
                    }
                // PUT_AUTO gets the compressed copy so that the run-list path is exercised; the
                // other modes draw the plain sprite with its key.
                CImage& drawn = mode == PUT_AUTO ? runs : sprite;
                drawn.PutImage(page, px, py, mode);
                EXPECT_EQ(Pixels(page), expect) << "depth " << depth << " mode " << mode << " at " << px << "," << py;
            }
    }
}

TEST(Image, HalfBlendAndShadowAt16Bits) {
    auto page = Page16();
    if (page->GetDepth() != 16) GTEST_SKIP() << "display is not 5-6-5";
    CImage white(2, 1, 16, 0, kKey16);
    pix::Write16(white.GetData(), 0xFFFF);
    pix::Write16(white.GetData() + 2, kKey16);
    white.PutImage(*page, 0, 0, PUT_TRANSPARENT | PUT_BLEND50);
    EXPECT_EQ(page->GetPixel(0, 0), 0x7BCFu);
    EXPECT_EQ(page->GetPixel(1, 0), 0u);

    // Shadow: where the mask shows its key the pixel is drawn as it is,
    // elsewhere at half brightness.
    CImage mask(2, 1, 16, 0, 0x0001);
    pix::Write16(mask.GetData(), 0x0001);
    pix::Write16(mask.GetData() + 2, 0x0000);
    CImage two(2, 1, 16, 0, kKey16);
    pix::Write16(two.GetData(), 0xFFFF);
    pix::Write16(two.GetData() + 2, 0xFFFF);
    two.PutImage(*page, 0, 1, PUT_TRANSPARENT | PUT_SHADOW, &mask);
    EXPECT_EQ(page->GetPixel(0, 1), 0xFFFFu);
    EXPECT_EQ(page->GetPixel(1, 1), 0x7BCFu);

    debuglog::Capture log;
    // Without a mask the draw must report the error and leave the page alone. Row 2 is used
    // because the earlier draws did not touch it.
    two.PutImage(*page, 0, 2, PUT_TRANSPARENT | PUT_SHADOW, nullptr);
    EXPECT_TRUE(log.Contains("Fehler: Image.PutImage No MaskImage found for Mask Operation."));
    EXPECT_EQ(page->GetPixel(0, 2), 0u);
}

TEST(Image, AlphaImageDrawsInTheMaskColour) {
    auto page = Page16();
    if (page->GetDepth() != 16) GTEST_SKIP() << "display is not 5-6-5";
    CImage alpha(3, 1, 8, 0, 0);
    alpha.GetData()[0] = 7;
    alpha.GetData()[1] = 255;
    alpha.GetData()[2] = 128;
    ASSERT_TRUE(alpha.Compress());
    CImage colour(1, 1, 16, 0, 0xFFFF);
    // The colour comes from the key of the image passed as mask, here 0xFFFF; its one pixel is
    // never written.
    EXPECT_EQ(alpha.PutImage(*page, 0, 0, PUT_ALPHA, &colour), 1);
    EXPECT_EQ(alpha.GetDepth(), 8);  // alpha images are not converted
    EXPECT_EQ(page->GetPixel(0, 0), 0u);
    // The alpha byte is reduced to d = alpha / 8. 255 gives 31, so red and blue are 31 * 31 / 32 =
    // 30 and green 63 * 31 / 32 = 61, together 0xF7BE. Alpha 7 gives d = 0, which leaves the page
    // black.
    EXPECT_EQ(page->GetPixel(1, 0), 0xF7BEu);
    // d = 16: 31 * 16 / 32 = 15, 63 * 16 / 32 = 31.
    EXPECT_EQ(page->GetPixel(2, 0), uint32_t((15 << 11) | (31 << 5) | 15));

    CImage uncompressed(1, 1, 8, 0, 0);
    debuglog::Capture log;
    uncompressed.PutImage(*page, 0, 0, PUT_ALPHA, &colour);
    EXPECT_TRUE(log.Contains("Fehler: Image.PutCompressedAlpha No CompressList found."));
}

TEST(Image, AlphaMaskBlendsThroughTheMaskRuns) {
    auto page = Page16();
    if (page->GetDepth() != 16) GTEST_SKIP() << "display is not 5-6-5";
    CImage image(3, 1, 16, 0, 0);
    for (int x = 0; x < 3; ++x) pix::Write16(image.GetData() + x * 2, 0xFFFF);
    CImage mask(3, 1, 8, 0, 0);
    mask.GetData()[0] = 0;
    mask.GetData()[1] = 255;
    mask.GetData()[2] = 64;
    // The blend walks the run list of the mask, not of the image, so it is the mask that has to be
    // compressed.
    ASSERT_TRUE(mask.Compress());
    image.PutImage(*page, 0, 0, PUT_ALPHAMASK, &mask);
    EXPECT_EQ(page->GetPixel(0, 0), 0u);
    // d = 31: red and blue 30, green from its upper five bits: 31 * 31 / 32 = 30, low bit 0.
    EXPECT_EQ(page->GetPixel(1, 0), uint32_t((30 << 11) | (30 << 6) | 30));
    // 64 / 8 = 8, and 31 * 8 / 32 = 7 after rounding down. Green is worked out from five bits as
    // well, hence the shift by 6.
    EXPECT_EQ(page->GetPixel(2, 0), uint32_t((7 << 11) | (7 << 6) | 7));

    debuglog::Capture log;
    image.PutImage(*page, 0, 0, PUT_ALPHAMASK, nullptr);
    CImage bare(3, 1, 8, 0, 0);
    image.PutImage(*page, 0, 0, PUT_ALPHAMASK, &bare);
    EXPECT_TRUE(log.Contains("Fehler: Image.PutCompressedAlphaMask No MaskImage found."));
    EXPECT_TRUE(log.Contains("Fehler: Image.PutCompressedAlphaMask No CompressList found."));
}

TEST(Image, ConvertedOnceOnFirstDraw) {
    auto page = Page16();
    CImage image(2, 1, 24, 0, 0);
    pix::Write24(image.GetData(), 0xFFFFFF);
    pix::Write24(image.GetData() + 3, 0x00FF00);
    ASSERT_EQ(image.PutImage(*page, 0, 0, 0), 1);
    EXPECT_EQ(image.GetDepth(), page->GetDepth());
    // The bytes are saved after the first draw. A second conversion would read them as the wrong
    // format and change them, so they must be identical after the next draw.
    const std::vector<uint8_t> once(image.GetData(), image.GetData() + image.GetDataSize());
    ASSERT_EQ(image.PutImage(*page, 0, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetDataSize()), once);
    EXPECT_EQ(page->GetPixel(1, 1), page->ToNative(0x00FF00));

    // A depth that cannot be converted to the page's: 0 and the message.
    CImage mono(8, 1, 1);
    debuglog::Capture log;
    EXPECT_EQ(mono.PutImage(*page, 0, 0, 0), 0);
    EXPECT_TRUE(log.Contains("Image.PutImage: Depth 1 is not equal to actual screen " +
                             std::to_string(page->GetDepth()) + "."));
    CImage empty;
    EXPECT_EQ(empty.PutImage(*page, 0, 0, 0), 0);
}

TEST(Image, OtherPageDepths) {
    // 8-bit page: keyed and mirrored.
    CWinGPage page8;
    ASSERT_TRUE(page8.Create(8, 4, 8));
    CImage idx(3, 1, 8, 0, 5);
    idx.GetData()[0] = 1;
    idx.GetData()[1] = 5;
    idx.GetData()[2] = 3;
    page8.FillBox(0, 0, 7, 3, 9);
    // Mirrored, the indices 1, 5, 3 become 3, 5, 1. The middle one is the key, so the background 9
    // stays there.
    idx.PutImage(page8, 0, 0, PUT_TRANSPARENT | PUT_MIRROR_X);
    EXPECT_EQ(page8.GetPixel(0, 0), 3u);
    EXPECT_EQ(page8.GetPixel(1, 0), 9u);
    EXPECT_EQ(page8.GetPixel(2, 0), 1u);

    // 32-bit page with a key.
    CWinGPage page32;
    ASSERT_TRUE(page32.Create(4, 2, 32));
    CImage rgba(2, 1, 32, 0, 0x00FF00FF);
    pix::Write32(rgba.GetData(), 0x00FF00FF);
    pix::Write32(rgba.GetData() + 4, 0x00123456);
    rgba.PutImage(page32, 1, 1, PUT_TRANSPARENT);
    EXPECT_EQ(page32.GetPixel(1, 1), 0u);
    EXPECT_EQ(page32.GetPixel(2, 1), 0x00123456u);
    debuglog::Capture log;
    rgba.PutImage(page32, 0, 0, PUT_TRANSPARENT | PUT_SHADOW);
    EXPECT_TRUE(log.Contains("Status: Image.PutImage Baustelle."));

    // 24-bit page: key pixels skipped, shadow not offered.
    CWinGPage page24;
    ASSERT_TRUE(page24.Create(4, 1, 24));
    CImage rgb(2, 1, 24, 0, 0xFF00FF);
    pix::Write24(rgb.GetData(), 0xFF00FF);
    pix::Write24(rgb.GetData() + 3, 0x010203);
    rgb.PutImage(page24, 2, 0, PUT_TRANSPARENT);
    EXPECT_EQ(page24.GetPixel(2, 0), 0u);
    EXPECT_EQ(page24.GetPixel(3, 0), 0x010203u);
    // The same message was already captured for the 32-bit page, so the log is emptied to prove
    // that the 24-bit draw reports it too.
    log.Reset();
    rgb.PutImage(page24, 0, 0, PUT_TRANSPARENT | PUT_SHADOW);
    EXPECT_TRUE(log.Contains("Status: Image.PutImage Baustelle."));
    // This column would hold 0x010203 had anything been drawn, so 0 shows that the refused mode
    // left the page untouched.
    EXPECT_EQ(page24.GetPixel(1, 0), 0u);

    // 4-bit and 1-bit pages: block copies at any alignment.
    CWinGPage page4;
    ASSERT_TRUE(page4.Create(8, 1, 4));
    CImage nibbles(3, 1, 4);
    nibbles.GetData()[0] = 0x12;
    nibbles.GetData()[1] = 0x30;
    nibbles.PutImage(page4, 3, 0, 0);
    // The high nibble is the left pixel. Starting at column 3, pixel 1 fills the low half of byte
    // 1, while pixels 2 and 3 fill byte 2.
    EXPECT_EQ(page4.GetPixels()[1], 0x01);
    EXPECT_EQ(page4.GetPixels()[2], 0x23);
    nibbles.PutImage(page4, 0, 0, PUT_TRANSPARENT);
    EXPECT_TRUE(log.Contains("4-bit transparent not supported yet"));
    CWinGPage page1;
    ASSERT_TRUE(page1.Create(16, 1, 1));
    CImage bits(5, 1, 1);
    bits.GetData()[0] = 0xA8;  // 1 0 1 0 1
    bits.PutImage(page1, 6, 0, 0);
    // The highest bit is the leftmost pixel. From column 6 the bits 1 0 end byte 0 as 0x02, and
    // the remaining 1 0 1 begin byte 1 as 0xA0.
    EXPECT_EQ(page1.GetPixels()[0], 0x02);
    EXPECT_EQ(page1.GetPixels()[1], 0xA0);
    bits.PutImage(page1, 0, 0, PUT_COMPRESSED);
    EXPECT_TRUE(log.Contains("1-bit-Compressed not supported yet"));
}

TEST(Image, ConvertPairs) {
    CPalette palette;
    palette.SetColor(1, 255, 0, 255);
    palette.SetColor(2, 0, 255, 0);
    // The key is converted along with the pixel. Going from 15 to 16 bits, green 1 becomes 2, so
    // 0x0020 turns into 0x0040. Widening to 24 bits fills the low bits with zeros: 16-bit white
    // becomes 0xF8FCF8, not 0xFFFFFF.
    const struct {
        int from, to;
        uint32_t pixel, key;
        uint32_t expectPixel, expectKey;
    } cases[] = {
        {8, 16, 2, 1, 0x07E0, 0xF81F},
        {8, 15, 2, 1, 0x03E0, 0x7C1F},
        {8, 24, 2, 1, 0x00FF00, 0xFF00FF},
        {8, 32, 2, 1, 0x00FF00, 0xFF00FF},
        {15, 16, 0x0020, 0x7C1F, 0x0040, 0xF81F},
        {15, 24, 0x0421, 0, 0x080808, 0},
        {16, 15, 0xFFFF, 0xF81F, 0x7FFF, 0x7C1F},
        {16, 24, 0xFFFF, 0, 0xF8FCF8, 0},
        {24, 15, 0xFF00FF, 0xFF00FF, 0x7C1F, 0x7C1F},
        {24, 16, 0x00FF00, 0xFF00FF, 0x07E0, 0xF81F},
        {24, 32, 0x123456, 0xFF00FF, 0x123456, 0xFF00FF},
        {32, 16, 0x0000FF, 0xFF00FF, 0x001F, 0xF81F},
        {32, 24, 0x12345678, 0, 0x345678, 0},
    };
    for (const auto& c : cases) {
        CImage image(1, 1, c.from, 0, c.key);
        const int bpp = c.from == 8 ? 1 : c.from <= 16 ? 2 : c.from / 8;
        for (int i = 0; i < bpp; ++i) image.GetData()[i] = uint8_t(c.pixel >> (8 * i));
        ASSERT_TRUE(image.Convert(c.to, &palette)) << c.from << "->" << c.to;
        EXPECT_EQ(image.GetDepth(), c.to);
        EXPECT_EQ(image.GetPixel(0, 0), c.expectPixel) << c.from << "->" << c.to;
        EXPECT_EQ(image.GetRawColorKey(), c.expectKey) << c.from << "->" << c.to;
    }
    debuglog::Capture log;
    CImage image(1, 1, 16);
    EXPECT_FALSE(image.Convert(32));
    EXPECT_TRUE(log.Contains("Fehler: Image.Convert Baustelle (16 to 32)."));
    CImage indexed(1, 1, 8);
    EXPECT_FALSE(indexed.Convert(16, nullptr));
    EXPECT_TRUE(log.Contains("Fehler: Image.Convert No Palette (8 to 16)."));
    CImage mono(1, 1, 4);
    EXPECT_FALSE(mono.Convert(16));
    EXPECT_TRUE(log.Contains("Fehler: Image.Convert Unsupported Format 4."));
    // A refused conversion leaves the image in its old depth.
    EXPECT_EQ(mono.GetDepth(), 4);
}

TEST(Image, ColourKeys) {
    CImage i15(1, 1, 15), i16(1, 1, 16), i24(1, 1, 24), i8(1, 1, 8);
    // At 15, 16 and 24 bits SetColorKey takes a 24-bit colour and stores it in the image's own
    // format; at 8 bits the number is a palette index.
    i15.SetColorKey(0xFF00FF);
    i16.SetColorKey(0xFF00FF);
    i24.SetColorKey(0x836241);
    i8.SetColorKey(2);
    EXPECT_EQ(i15.GetRawColorKey(), 0x7C1Fu);
    EXPECT_EQ(i16.GetRawColorKey(), 0xF81Fu);
    // Reading the key back widens full channels to 0xFF, so magenta survives the round trip,
    // unlike the zero-filled channels that Convert produces.
    EXPECT_EQ(i15.GetColorKey(), 0xFF00FFu);
    EXPECT_EQ(i16.GetColorKey(), 0xFF00FFu);
    EXPECT_EQ(i24.GetColorKey(), 0x836241u);
    CPalette palette;
    palette.SetColor(2, 1, 2, 3);
    EXPECT_EQ(i8.GetColorKey(&palette), 0x010203u);
    EXPECT_EQ(i8.GetColorKey(), 2u);
}

TEST(Image, CutCopyAndPixels) {
    CImage image(4, 2, 16);
    for (int i = 0; i < 8; ++i) pix::Write16(image.GetData() + i * 2, uint32_t(i + 1));
    // The pixels are numbered 1 to 4 in the first row and 5 to 8 in the second, so this cut holds
    // 2, 3 and 6, 7.
    auto cut = image.Cut(1, 0, 2, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 2);
    EXPECT_EQ(cut->GetPixel(0, 0), 2u);
    EXPECT_EQ(cut->GetPixel(1, 1), 7u);
    // An area reaching past the right edge and the bottom gives only the
    // part it covers, however large it asks to be.
    cut = image.Cut(2, 1, 3, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 2);
    EXPECT_EQ(cut->GetHeight(), 1);
    EXPECT_EQ(cut->GetPixel(0, 0), 7u);
    EXPECT_EQ(cut->GetPixel(1, 0), 8u);
    cut = image.Cut(3, 1, 16384, 16384);
    ASSERT_TRUE(cut);
    // Only the corner pixel lies inside the image, and one 16-bit pixel takes two bytes. The size
    // asked for must not decide how much is allocated.
    EXPECT_EQ(cut->GetDataSize(), 2u);
    // A start just past the edge, a size of zero or below, and an empty source all give a null
    // result instead of an empty image.
    EXPECT_FALSE(image.Cut(4, 0, 1, 1));
    EXPECT_FALSE(image.Cut(0, 0, 0, 1));
    EXPECT_FALSE(image.Cut(0, 0, 1, -5));
    EXPECT_FALSE(CImage().Cut(0, 0, 1, 1));

    image.SetExtra(42);
    ASSERT_TRUE(image.Compress());
    CImage copy(image);
    EXPECT_EQ(copy.GetPixel(3, 1), 8u);
    EXPECT_EQ(copy.GetExtra(), 42);
    EXPECT_EQ(copy.GetRunList(), image.GetRunList());
    // Reading outside the image yields 0; column 4 is the first one past the edge.
    EXPECT_EQ(image.GetPixel(4, 0), 0u);

    debuglog::Capture log;
    const CImage empty;
    CImage fromEmpty(empty);
    EXPECT_TRUE(log.Contains("Fehler: CImage::CImage( const CImage& image ): image.GetData()==NULL!"));
    EXPECT_EQ(CImage::GetFaktor(24), 3);
    EXPECT_EQ(CImage::GetFaktor(7), 0);
    EXPECT_TRUE(log.Contains("Fehler: Image.GetFaktor Unsupported Format 7."));
}

TEST(Image, FromPixelRecord) {
    const struct {
        int format, depth;
    } cases[] = {{3, 15}, {4, 16}, {1, 8}, {12, 1}, {13, 2}, {11, 4}, {5, 24}, {6, 32}, {7, 32}};
    for (const auto& c : cases) {
        CContextDescriptor record;
        ASSERT_TRUE(record.Create(3, 2, c.format, 16));
        // Rows in the record are 16 bytes apart, so byte 16 is the first of row 1. The image has
        // its own row size, and finding the value there shows that rows are copied one by one.
        record.GetPixels()[16] = 0xAB;
        CImage image(record);
        EXPECT_EQ(image.GetDepth(), c.depth);
        EXPECT_EQ(image.GetData()[image.GetRowSize()], 0xAB) << c.format;
        EXPECT_EQ(image.GetRawColorKey(), 0u);
    }
    CContextDescriptor alpha;
    ASSERT_TRUE(alpha.Create(2, 2, pixfmt::Alpha8));
    debuglog::Capture log;
    CImage none(alpha);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_TRUE(log.Contains("Cannot create image from ImageData Format 8"));
}

TEST(Image, GetImageReadsThePage) {
    CWinGPage page;
    ASSERT_TRUE(page.Create(10, 10, 16));  // stored as 15 bits
    page.PutPixel(9, 9, 0x1234);
    page.PutPixel(8, 8, 0x0042);
    CImage image(3, 3, 16);
    ASSERT_TRUE(image.GetImage(page, 8, 8));
    EXPECT_EQ(image.GetDepth(), 15);
    EXPECT_EQ(image.GetPixel(0, 0), 0x0042u);
    EXPECT_EQ(image.GetPixel(1, 1), 0x1234u);
    // Only 2 x 2 pixels of the page lie under the image at (8, 8); the part beyond the page edge
    // reads as 0.
    EXPECT_EQ(image.GetPixel(2, 2), 0u);
    EXPECT_FALSE(image.GetImage(page, 10, 0));
    CImage deep(2, 2, 24);
    debuglog::Capture log;
    EXPECT_FALSE(deep.GetImage(page, 0, 0));
    EXPECT_TRUE(log.Contains("CImage::GetImage Depth 24 is not equal to actual screen."));
}

TEST(Image, RunListModeWithoutRunList) {
    auto page = Page16();
    CImage image = Sprite();
    image.Convert(page->GetDepth());
    // The file is deleted before and after the draw, so the test neither depends on a leftover in
    // the working directory nor leaves one.
    std::remove("dfsdf.vez");
    debuglog::Capture log;
    EXPECT_EQ(image.PutImage(*page, 0, 0, PUT_COMPRESSED), 1);
    EXPECT_TRUE(log.Contains("Fehler: Image.PutCompressed No CompressList found."));
    // Sprite pixel (1, 1) is opaque with value 18, so 0 shows that nothing was drawn, although
    // PutImage returned 1.
    EXPECT_EQ(page->GetPixel(1, 1), 0u);
    std::remove("dfsdf.vez");
}

}  // namespace
