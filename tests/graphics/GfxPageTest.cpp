/*
 * Draws on pages of each depth and compares the pixels with sets or arrays worked out
 * independently in the test. Page makes the target and Lit reads it back as page coordinates. The
 * parameterized tests run lines, boxes and clipping at each depth, and the plain ones cover packed
 * bytes, origin, clip, colours, locking and palettes. The last test keeps two pages in step over a
 * run of frames, where each frame depends on what the one before left behind.
 */
#include "graphics/GfxPage.h"
#include "graphics/ContextDescriptor.h"
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "platform/Script.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

// Every pixel of the page that is not zero.
Points Lit(const CGfxPage& page) {
    Points points;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if (page.GetPixel(x - page.OriginX, y - page.OriginY)) points.insert({x, y});
    return points;
}

std::unique_ptr<CWinGPage> Page(int depth, int width = 40, int height = 30) {
    auto page = std::make_unique<CWinGPage>();
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(page->Create(width, height, depth));
    return page;
}

class PageDepths : public ::testing::TestWithParam<int> {};

// Runs the same drawing at each depth. The expected set is never reset after the first line, since
// the page is not cleared between the steps.
TEST_P(PageDepths, GeometryAndPixelRoundTrip) {
    const int depth = GetParam();
    auto page = Page(depth);
    // This page type has no 16-bit layout and stores such a page as 15.
    const int stored = depth == 16 ? 15 : depth;
    EXPECT_EQ(page->GetDepth(), stored);
    EXPECT_EQ(page->GetPitch() % 4, 0);
    // Depth 15 takes two bytes per pixel, so 40 pixels need 80 bytes, where the bit formula would
    // give 75. At depth 1 the formula gives 5 bytes, which the rounding to four turns into a pitch
    // of 8.
    const int line = stored == 15 ? 80 : (stored * 40 + 7) / 8;
    EXPECT_EQ(page->GetPitch(), (line + 3) & ~3);
    // Each value fits its depth and is not zero, because Lit counts a zero pixel as undrawn.
    const uint32_t value = stored == 1 ? 1 : stored == 4 ? 9 : stored == 8 ? 0xAB : stored == 15 ? 0x7C1F
                                                                                : stored == 24 ? 0x123456 : 0x89ABCDEF;
    page->PutPixel(7, 5, value);
    // Columns 7 and 8 fall in different bytes at depths 1 and 4, the last part of one and the
    // first of the next.
    page->PutPixel(8, 5, value);
    EXPECT_EQ(page->GetPixel(7, 5), value);
    EXPECT_EQ(Lit(*page), (Points{{7, 5}, {8, 5}}));
    // Clearing one pixel must leave its neighbour, which matters where pixels share a byte.
    page->PutPixel(7, 5, 0);
    EXPECT_EQ(Lit(*page), (Points{{8, 5}}));

    // A line across the whole page, clipped to a window of the page.
    page->SetClip(10, 2, 13, 20);
    // The ends come in reverse and both lie off the page. Clip edges are inclusive, so columns 10
    // to 13 are drawn, four pixels.
    page->HLine(45, -5, 3, value);
    Points expect{{8, 5}};
    for (int x = 10; x <= 13; ++x) expect.insert({x, 3});
    EXPECT_EQ(Lit(*page), expect);

    // FillBox rows outside the clip are skipped; columns are clipped.
    page->FillBox(0, 19, 39, 25, value);
    for (int y = 19; y <= 20; ++y)
        for (int x = 10; x <= 13; ++x) expect.insert({x, y});
    EXPECT_EQ(Lit(*page), expect);
}

// Long lines are written in blocks of several pixels: every start and end
// column, so each pixel size meets every split of a block and a short tail.
TEST_P(PageDepths, LongLinesFillExactlyTheirSpan) {
    const int depth = GetParam();
    if (depth < 15) return;
    // Row 0 stays empty and the line goes into row 1, so a write that starts too early shows up as
    // an extra point.
    auto page = Page(depth, 101, 2);
    const int stored = page->GetDepth();
    const uint32_t value = stored == 15 ? 0x7C1F : stored == 16 ? 0xF81F : stored == 24 ? 0x123456 : 0x89ABCDEF;
    // Starts 0 to 4 and ends 60 to 100 give 205 lines, from 57 to 101 pixels long.
    for (int x1 = 0; x1 < 5; ++x1)
        for (int x2 = 60; x2 < 101; ++x2) {
            // Clears the page each time, or pixels of a longer line would hide a gap in a shorter
            // one.
            page->FillBox(0, 0, 100, 1, 0, true);
            page->HLine(x1, x2, 1, value, true);
            Points expect;
            for (int x = x1; x <= x2; ++x) expect.insert({x, 1});
            ASSERT_EQ(Lit(*page), expect) << x1 << ".." << x2;
            // Lit shows only that a pixel is not zero; this pass checks its colour, which catches
            // a block written with its bytes out of step.
            for (int x = x1; x <= x2; ++x) ASSERT_EQ(page->GetPixel(x, 1), value) << x;
        }
}

// Boxes across whole rows, which a page without gaps between its rows fills
// in one go: exactly their rows, every pixel, at widths with and without row
// padding, cut by the clip at the top, bottom or sides, given in either order.
TEST_P(PageDepths, WholeRowBoxesFillExactlyTheirRows) {
    const int depth = GetParam();
    if (depth < 8) return;
    const struct Box {
        int x1, y1, x2, y2;
        // With -1 SetClip is not called at all, and the page keeps its full clip.
        int clipLeft, clipTop, clipRight, clipBottom;  // -1: the whole page
    } boxes[] = {{0, 0, 999, 29, -1, -1, -1, -1},  {-5, 3, 500, 11, -1, -1, -1, -1}, {999, 17, -1, 4, -1, -1, -1, -1},
                 {0, -9, 999, 40, 0, 6, 999, 13}, {0, 2, 999, 9, 1, 0, 999, 29},   {0, 2, 999, 9, 0, 0, 20, 29}};
    // At depth 8, width 40 fills its pitch exactly, while 41 needs 44 bytes and leaves a gap of 3.
    // Width 2 is a whole row without a gap at depth 15 (4 bytes) but not at depth 8.
    for (const int width : {40, 41, 37, 2}) {
        for (const Box& b : boxes) {
            auto page = Page(depth, width, 30);
            const int stored = page->GetDepth();
            // Keeps the bits a pixel can store, so that the values read back can equal those put
            // in.
            const uint32_t mask = stored == 8 ? 0xFF : stored == 15 ? 0x7FFF : stored == 16 ? 0xFFFF : stored == 24 ? 0xFFFFFF : 0xFFFFFFFF;
            const uint32_t value = 0x89ABCDEF & mask;
            // A fixed seed per width and box gives the same noise on each run.
            uint32_t seed = uint32_t(width * 100 + b.y1);
            std::vector<uint32_t> expect;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < width; ++x) {
                    // Fills the page with pseudo-random values, so a pixel changed outside the box
                    // is noticed even if it is set to zero. The low eight bits are shifted away
                    // because they repeat quickly in this kind of generator.
                    seed = seed * 1103515245u + 12345u;
                    page->PutPixel(x, y, (seed >> 8) & mask, true);
                    expect.push_back((seed >> 8) & mask);
                }
            if (b.clipLeft >= 0) page->SetClip(b.clipLeft, b.clipTop, b.clipRight, b.clipBottom);
            // An unset clip edge of -1 drops out here because 0 is larger. For the fourth box the
            // top is the largest of -9, 0 and 6, so it starts at row 6.
            const int left = std::max({std::min(b.x1, b.x2), 0, b.clipLeft});
            // Here -1 would win the minimum and empty the box, so an unset clip is replaced by the
            // page edge. With the last box a clip right of 20 cuts the rows at width 40 but leaves
            // them whole at width 2.
            const int right = std::min({std::max(b.x1, b.x2), width - 1, b.clipLeft >= 0 ? b.clipRight : width - 1});
            const int top = std::max({std::min(b.y1, b.y2), 0, b.clipTop});
            const int bottom = std::min({std::max(b.y1, b.y2), 29, b.clipLeft >= 0 ? b.clipBottom : 29});
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) expect[size_t(y) * size_t(width) + size_t(x)] = value;
            page->FillBox(b.x1, b.y1, b.x2, b.y2, value, true);
            std::vector<uint32_t> got;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < width; ++x) got.push_back(page->GetPixel(x, y));
            // Compared as a bool, so a failure prints the box and the clip instead of the pixel
            // arrays.
            EXPECT_TRUE(got == expect) << "depth " << stored << " width " << width << " box " << b.x1 << "," << b.y1
                                       << " " << b.x2 << "," << b.y2 << " clip " << b.clipLeft << "," << b.clipRight;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PageDepths, ::testing::Values(1, 4, 8, 15, 16, 24, 32));

TEST(GfxPage, HLineFillsPartialAndWholeBytes) {
    // Depth 4: pixel 1 and pixel 6 singly, bytes of pixels 2..5 as value * 17.
    auto page = Page(4);
    // Two pixels share a byte, the left one in the high half: 0xC0 is pixel 0 with value 12.
    page->GetPixels()[0] = 0xC0;  // pixel 0 must survive
    page->GetPixels()[3] = 0x0D;  // pixel 7 must survive
    page->HLine(1, 6, 0, 5);
    EXPECT_EQ(page->GetPixels()[0], 0xC5);
    EXPECT_EQ(page->GetPixels()[1], 0x55);
    EXPECT_EQ(page->GetPixels()[2], 0x55);
    // Pixel 6 fills the high half with 5, and the low half keeps the 0xD of pixel 7.
    EXPECT_EQ(page->GetPixels()[3], 0x5D);

    auto mono = Page(1);
    mono->HLine(3, 21, 0, 1);
    // The leftmost pixel is the highest bit, so pixels 3 to 7 give 0x1F, and pixels 16 to 21 give
    // 0xFC in the third byte.
    EXPECT_EQ(mono->GetPixels()[0], 0x1F);
    EXPECT_EQ(mono->GetPixels()[1], 0xFF);
    EXPECT_EQ(mono->GetPixels()[2], 0xFC);
    // Colour 0 has to clear bits: a span of exactly one byte goes to zero and its neighbour keeps
    // its bits.
    mono->HLine(8, 15, 0, 0);
    EXPECT_EQ(mono->GetPixels()[1], 0x00);
    EXPECT_EQ(mono->GetPixels()[0], 0x1F);
}

TEST(GfxPage, LinesFollowTheErrorSteps) {
    auto page = Page(8);
    page->Line(0, 0, 4, 2, 1);
    // Both ends are drawn. The line falls 2 rows in 4 columns, and the first step down comes at
    // column 2, not column 1.
    EXPECT_EQ(Lit(*page), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));

    auto steep = Page(8);
    steep->Line(2, 4, 0, 0, 1);
    // Drawn from the first point upwards, so the first step sideways comes after two pixels
    // counted from (2, 4). Counting from the other end would give a different set.
    EXPECT_EQ(Lit(*steep), (Points{{2, 4}, {2, 3}, {1, 2}, {1, 1}, {0, 0}}));

    auto reversed = Page(8), forward = Page(8);
    // A level line must match HLine whichever end is given first: columns 2 to 9, eight pixels.
    reversed->Line(9, 3, 2, 3, 1);
    forward->HLine(2, 9, 3, 1);
    EXPECT_EQ(Lit(*reversed), Lit(*forward));
    EXPECT_EQ(Lit(*forward).size(), 8u);

    auto vertical = Page(8);
    vertical->SetClip(0, 0, 39, 2);
    // Runs from below the clip to above the page, and the rows 0 to 2 in between are still drawn.
    vertical->Line(5, 6, 5, -3, 1);
    EXPECT_EQ(Lit(*vertical), (Points{{5, 0}, {5, 1}, {5, 2}}));
}

TEST(GfxPage, OriginAndBox) {
    auto page = Page(8, 10, 10);
    page->OriginX = 2;
    page->OriginY = 3;
    // An outline only: the middle pixel (3, 4) is missing from the expected set.
    page->Box(0, 0, 2, 2, 7);
    page->OriginX = page->OriginY = 0;
    EXPECT_EQ(Lit(*page),
              (Points{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}}));
    page->PutPixel(0, 0, 9, true);
    page->OriginX = 5;
    page->PutPixel(0, 0, 9, true);  // absolute: origin ignored
    // With an origin of 5, column -5 is page column 0, where the absolute write went.
    EXPECT_EQ(page->GetPixel(-5, 0), 9u);
    // Relative again, so this fills page columns 5 and 6.
    page->FillBox(0, 0, 1, 0, 4, false);
    EXPECT_EQ(page->GetPixel(0, 0), 4u);
    EXPECT_EQ(page->GetPixel(1, 0), 4u);
    // Column 5 plus the origin is 10 on a page 10 wide; reading there gives 0.
    EXPECT_EQ(page->GetPixel(5, 0), 0u);  // outside the page, not just the clip
}

TEST(GfxPage, SetClipOrdersAndClamps) {
    auto page = Page(8);
    // Each pair is put in order and then cut to the page: 30 and -10 become 0 to 30.
    page->SetClip(30, 25, -10, 4);
    EXPECT_EQ(page->GetClipLeft(), 0);
    EXPECT_EQ(page->GetClipTop(), 4);
    EXPECT_EQ(page->GetClipRight(), 30);
    EXPECT_EQ(page->GetClipBottom(), 25);
    page->SetClip(5, 5, 100, 100);
    EXPECT_EQ(page->GetClipRight(), 39);
    EXPECT_EQ(page->GetClipBottom(), 29);
    // Four times -1 restores the whole page; the other tests rely on it to undo a clip.
    page->SetClip(-1, -1, -1, -1);
    EXPECT_EQ(page->GetClipLeft(), 0);
    EXPECT_EQ(page->GetClipTop(), 0);
    EXPECT_EQ(page->GetClipRight(), 39);
    EXPECT_EQ(page->GetClipBottom(), 29);
    page->SetClip(10, 10, 12, 12);
    page->PutPixel(9, 10, 1);
    EXPECT_TRUE(Lit(*page).empty());
}

// At depth 15, 0xFF8008 becomes red 31, green 16, blue 1, so 0x7C00 + 0x200 + 1 = 0x7E01. With six
// green bits the green is 32, which gives 0xFC01. A page of depth 8 has no direct colour and
// returns 0.
TEST(GfxPage, ToNativeAtEachDepth) {
    const struct {
        int depth;
        uint32_t expect;
    } cases[] = {{15, 0x7E01}, {16, 0xFC01}, {24, 0xFF8008}, {32, 0xFF8008}, {8, 0}};
    for (const auto& c : cases) {
        CDirectXPage page;
        CWinGPage win;
        // The window page serves all cases but 16, which it would store as 15; that case switches
        // to the full-screen page.
        CGfxPage* p = &win;
        if (c.depth == 16) {
            platform::UseHeadless();
            ASSERT_TRUE(page.Create(4, 4, 16));
            ASSERT_EQ(page.GetDepth(), platform::Video().Layout(true) == platform::PixelLayout::RGB565 ? 16 : 15);
            // A display laid out as 5-5-5 gives a 15-bit page, for which 0xFC01 would be the wrong
            // answer.
            if (page.GetDepth() != 16) continue;
            p = &page;
        } else {
            ASSERT_TRUE(win.Create(4, 4, c.depth));
        }
        EXPECT_EQ(p->ToNative(0xFF8008), c.expect) << c.depth;
    }
}

TEST(GfxPage, CreateRules) {
    CWinGPage page;
    // A size of zero is raised to 1, while a negative one is refused at the end of this test.
    ASSERT_TRUE(page.Create(0, 0, 16));
    EXPECT_EQ(page.GetWidth(), 1);
    EXPECT_EQ(page.GetHeight(), 1);
    EXPECT_EQ(page.GetDepth(), 15);
    EXPECT_EQ(page.GetPixelFlags(), CGfxPage::kFlagDib16);
    EXPECT_EQ(page.ToNative(0xFFFFFF), 0x7FFFu);

    debuglog::Capture log;
    EXPECT_FALSE(page.Create(10, 10, 12));
    EXPECT_TRUE(log.Contains("CWinGPage::Create Unsupported Bit Depth 12."));
    // The full-screen page has its own depth rule: it refuses 4, which the window page accepts.
    CDirectXPage full;
    EXPECT_FALSE(full.Create(10, 10, 4));
    EXPECT_TRUE(log.Contains("Fehler: CDirectXPage.Create Unsupported Bit Depth."));
    EXPECT_FALSE(page.Create(-4, 10, 8));
}

TEST(GfxPage, FullScreenPageFollowsDisplayAndLocks) {
    platform::UseHeadless();
    CDirectXPage page;
    ASSERT_TRUE(page.Create(40, 30, 16));
    // The layout is asked from the platform, so the test holds on either kind of 16-bit display.
    const bool is565 = platform::Video().Layout(true) == platform::PixelLayout::RGB565;
    EXPECT_EQ(page.GetDepth(), is565 ? 16 : 15);
    EXPECT_EQ(page.GetPixelFlags(), is565 ? CGfxPage::kFlagDisplay565 : CGfxPage::kFlagDisplay555);
    EXPECT_FALSE(page.IsLocked());
    // BeginDraw locks the page if it is not locked yet, and EndDraw releases it only if that
    // BeginDraw took the lock.
    ASSERT_TRUE(page.BeginDraw());
    EXPECT_TRUE(page.IsLocked());
    page.EndDraw();
    EXPECT_FALSE(page.IsLocked());
    ASSERT_TRUE(page.GFXBegin());
    ASSERT_TRUE(page.BeginDraw());
    page.EndDraw();
    EXPECT_TRUE(page.IsLocked());  // not released: the frame locked it
    page.FillBox(0, 0, 39, 29, page.ToNative(0xFFFFFF));
    // The frame's lock has to be given up by hand before GFXUpdate shows the page.
    page.Unlock();
    EXPECT_TRUE(page.GFXUpdate());
}

TEST(GfxPage, PresentsIndexedPagesThroughTheirPalette) {
    auto page = Page(8, 4, 2);
    CPalette palette;
    palette.SetColor(3, 255, 0, 0);
    page->SetPalette(palette);
    CPalette back;
    page->GetPalette(back);
    EXPECT_EQ(back.GetRGB(3), 0xFF0000u);
    page->PutPixel(1, 1, 3);
    std::vector<uint8_t> scratch;
    int pitch = 0;
    // Converts index 3 to the display format in the scratch buffer and sets pitch to 4 pixels x 2
    // bytes = 8.
    const uint8_t* shown = page->PresentablePixels(platform::PixelLayout::RGB555, scratch, pitch);
    EXPECT_EQ(pitch, 8);
    // Pixel (1, 1) lies one row and two bytes in. Pure red is 31 << 10 = 0x7C00.
    EXPECT_EQ(pix::Read16(shown + pitch + 2), 0x7C00);
    EXPECT_EQ(pix::Read16(shown), 0);
    page->Blit();

    // A 4-bit page takes only the first 16 entries.
    auto nibbles = Page(4, 4, 1);
    CPalette full;
    full.SetColor(15, 1, 2, 3);
    full.SetColor(16, 4, 5, 6);
    nibbles->SetPalette(full);
    CPalette got;
    nibbles->GetPalette(got);
    EXPECT_EQ(got.GetRGB(15), 0x010203u);
    // Entry 16 was set in the source palette but has no place in a 4-bit page, so it reads as
    // black.
    EXPECT_EQ(got.GetRGB(16), 0u);

    // The full-screen page keeps 6-bit channels and hands them back shifted.
    platform::UseHeadless();
    CDirectXPage full8;
    ASSERT_TRUE(full8.Create(4, 1, 8));
    CPalette six;
    six.SetColor(2, 63, 32, 4);
    full8.SetPalette(six);
    CPalette back6;
    full8.GetPalette(back6);
    // Reading back shifts each channel right by two: 63, 32 and 4 return as 15, 8 and 1. The
    // values therefore do not survive a round trip.
    EXPECT_EQ(back6.GetRGB(2), uint32_t((15 << 16) | (8 << 8) | 1));
    full8.PutPixel(0, 0, 2);
    const uint8_t* shown16 = full8.PresentablePixels(platform::PixelLayout::RGB565, scratch, pitch);
    // For display the channels go the other way, times four: 63, 32 and 4 become 0xFC, 0x80 and
    // 0x10.
    EXPECT_EQ(pix::Read16(shown16), pix::Pack565(0xFC8010));
    EXPECT_TRUE(full8.GFXUpdate());
}

}  // namespace

namespace {

// A 15-bit picture of `w` x `h` whose pixels follow `value`; with `key`
// set, pixels of that value become a colour key and the run list skips them.
CImage Picture(int w, int h, uint32_t (*value)(int x, int y), bool keyed = false) {
    // Takes a plain function pointer, so only lambdas that capture nothing can be passed as the
    // picture.
    CImage image(w, h, 15, 0, keyed ? 0x7FFF : 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pix::Write16(image.GetData() + y * image.GetRowSize() + x * 2, value(x, y));
    if (keyed) {
        // The key alone is not enough for these pictures: PUT_AUTO and the backdrop code are to
        // meet an image that has a run list.
        EXPECT_TRUE(image.Compress());
    }
    return image;
}

}  // namespace

// The backdrop is put back only where the page was drawn on since the last
// frame; the page must come out exactly as when all of it is put, frame after
// frame, whatever drew on it, and when the backdrop changes or is another.
TEST(GfxPage, ABackdropPutBackWhereDrawnLeavesThePageAsAWholeOneDoes) {
    // 100 columns make three full tiles and one of 4, and 70 rows make four full tiles and one of
    // 6.
    constexpr int kW = 100, kH = 70;  // tiles of 32 x 16: a ragged last column and row
    CImage backdrop = Picture(kW, kH, [](int x, int y) { return uint32_t(x * 7 + y * 131) & 0x7FFF; });
    CImage other = Picture(kW, kH, [](int x, int y) { return uint32_t(x * 3 + y * 17 + 5) & 0x7FFF; });
    // Squares of 10 x 10 in a chessboard, every other one a hole. Through a hole the page keeps
    // what the last frame left there, so old pixels matter here.
    CImage holed = Picture(kW, kH, [](int x, int y) { return (x / 10 + y / 10) % 2 ? 0x7FFFu : uint32_t(x + y); },
                           true);
    CImage sprite = Picture(9, 9, [](int x, int y) { return uint32_t(0x1000 + x * 9 + y); });
    CImage keyed = Picture(12, 12, [](int x, int y) { return (x + y) % 3 ? uint32_t(0x2000 + x) : 0x7FFFu; }, true);

    using Draw = std::function<void(CGfxPage&)>;
    // One step of the sequence. The order of the frames is part of the test, because each starts
    // from the page the one before it left.
    struct Frame {
        const char* what;
        CImage* back;
        Draw draw;
        Draw before = nullptr;  // drawn before the backdrop
    };
    const Frame frames[] = {
        {"a sprite", &backdrop, [&](CGfxPage& p) { sprite.PutImage(p, 5, 5); }},
        {"the sprite elsewhere", &backdrop, [&](CGfxPage& p) { sprite.PutImage(p, 60, 40); }},
        {"a keyed sprite over the edge", &backdrop, [&](CGfxPage& p) { keyed.PutImage(p, 94, 64, PUT_AUTO); }},
        {"lines, a box and a pixel", &backdrop,
         [](CGfxPage& p) {
             p.FillBox(30, 30, 80, 35, 0x1234);
             p.HLine(0, 99, 50, 0x4321);
             p.Line(2, 68, 97, 1, 0x0F0F);
             p.PutPixel(99, 69, 0x7000);
         }},
        {"nothing drawn", &backdrop, [](CGfxPage&) {}},
        {"a blend through a descriptor in a clip", &backdrop,
         [](CGfxPage& p) {
             // The blend mixes with the pixels already there, so a backdrop put back wrongly would
             // carry into its result. The clip is undone afterwards, or it would cut the next
             // backdrop.
             p.SetClip(10, 10, 40, 20);
             CContextDescriptor context(p);
             context.FillBlend(0, 0, kW, kH, 0xFFFFFF, 128);
             p.SetClip(-1, -1, -1, -1);
         }},
        {"drawn from a moved origin", &backdrop,
         [&](CGfxPage& p) {
             // The sprite is put at 0, 0 but lands at 33, 17, so the record of drawn areas has to
             // use page coordinates.
             p.OriginX = 33;
             p.OriginY = 17;
             sprite.PutImage(p, 0, 0);
             p.OriginX = p.OriginY = 0;
         }},
        {"the backdrop's own pixels changed", &backdrop, [](CGfxPage&) {},
         [&](CGfxPage&) { pix::Write16(backdrop.GetData() + 3 * backdrop.GetRowSize() + 40 * 2, 0x0001); }},
        {"another backdrop", &other, [&](CGfxPage& p) { sprite.PutImage(p, 1, 1); }},
        {"the first again", &backdrop, [](CGfxPage&) {}},
        {"the whole page filled before the backdrop", &backdrop, [](CGfxPage&) {},
         [](CGfxPage& p) { p.FillBox(0, 0, kW - 1, kH - 1, 0x5555); }},
        {"a backdrop with holes", &holed, [&](CGfxPage& p) { sprite.PutImage(p, 20, 20); }},
        {"and a whole one over it", &backdrop, [](CGfxPage&) {}},
    };
    // Two equal pages: one gets PutBackdrop, the other has the whole picture put each time and
    // serves as the reference.
    auto fast = Page(15, kW, kH), plain = Page(15, kW, kH);
    for (const Frame& f : frames) {
        // An empty function tests false, so frames without this step skip it.
        if (f.before) {
            f.before(*fast);
            f.before(*plain);
        }
        // Same order on both pages, backdrop first and drawing after. Neither page is cleared
        // between frames, so a tile missed once stays wrong until something covers it.
        fast->PutBackdrop(*f.back);
        f.back->PutImage(*plain, 0, 0, PUT_AUTO);
        f.draw(*fast);
        f.draw(*plain);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += fast->GetPixel(x, y) != plain->GetPixel(x, y);
        // EXPECT lets the later frames run, and the label names the frame where the pages first
        // part.
        EXPECT_EQ(wrong, 0) << f.what;
    }
}
