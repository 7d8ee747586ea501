/*
 * Draws through CContextDescriptor and reads single pixels back, first on surfaces made with
 * Create, later on descriptors laid over a page or an image, where writes land in that target's
 * own pixels. Copies and blends are called on the source and take the destination as their last
 * argument, and the clips of both sides limit a plain copy. On a descriptor the direct pixel calls
 * use native values, while PutPixel and GetPixel use RGB colours, so expectations switch between
 * the two. Many checks rely on a new surface reading as 0.
 */
#include "graphics/ContextDescriptor.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::unique_ptr<CContextDescriptor> Surface(int format, int width, int height) {
    auto d = std::make_unique<CContextDescriptor>();
    // The ASSERT macros of gtest need a function that returns void, so a failed Create is only
    // reported here and the test runs on.
    EXPECT_TRUE(d->Create(width, height, format));
    return d;
}

TEST(ContextDescriptor, PrimitiveTableFollowsTheDepth) {
    // Which of the thirteen entries each depth fills (1 = present).
    const struct {
        int format;
        int depth;
        const char* entries;
    } cases[] = {
        {pixfmt::Indexed1, 1, "1110001000010"}, {pixfmt::Indexed4, 4, "1110001000011"},
        {pixfmt::Indexed8, 8, "1111011100011"}, {pixfmt::RGB555, 15, "1111111111111"},
        {pixfmt::RGB565, 16, "1111111101111"},  {pixfmt::RGB24, 24, "1111111111011"},
        {pixfmt::XRGB32, 32, "1111111111011"},  {pixfmt::ARGB4444, 0, "0000001000000"},
    };
    for (const auto& c : cases) {
        auto d = Surface(c.format, 2, 2);
        EXPECT_EQ(d->GetDepth(), c.depth);
        const auto& t = d->GetPrimitives();
        // The order here must match the digits in the table above. At depth 8, for example,
        // 1111011100011 means that blendPixel, scaledMaskBlend, keyAlphaCopy and fillBlend are
        // null.
        const bool present[13] = {t.putPixel != nullptr,     t.hFill != nullptr,      t.getPixel != nullptr,
                                  t.copyPixel != nullptr,    t.blendPixel != nullptr, t.maskPixel != nullptr,
                                  t.alphaCopy != nullptr,    t.maskBlend != nullptr,  t.scaledMaskBlend != nullptr,
                                  t.keyAlphaCopy != nullptr, t.fillBlend != nullptr,  t.copyRow != nullptr,
                                  t.copyRowKeyed != nullptr};
        std::string got;
        for (bool p : present) got += p ? '1' : '0';
        EXPECT_EQ(got, c.entries) << "depth " << c.depth;
    }
}

TEST(ContextDescriptor, AlphaCopyHalfWhiteOverBlackAt16Bits) {
    auto white = Surface(pixfmt::RGB565, 4, 4);
    auto black = Surface(pixfmt::RGB565, 4, 4);
    white->HLine(0, 3, 1, 0xFFFFFF);
    white->AlphaCopy(0, 0, 4, 4, 0, 0, 128, *black);
    // White is 31, 63, 31 in 5-6-5, and half of each is rounded down to 15, 31, 15.
    EXPECT_EQ(black->GetDirectPixel(2, 1), uint32_t((15 << 11) | (31 << 5) | 15));
    EXPECT_EQ(black->GetDirectPixel(2, 0), 0u);
    // Alpha 0 does nothing, 255 copies.
    white->AlphaCopy(0, 0, 4, 4, 0, 0, 0, *black);
    EXPECT_EQ(black->GetDirectPixel(2, 1), uint32_t((15 << 11) | (31 << 5) | 15));
    white->AlphaCopy(0, 0, 4, 4, 0, 0, 255, *black);
    EXPECT_EQ(black->GetDirectPixel(2, 1), 0xFFFFu);
}

// Mixing palette indices would give a meaningless number, so the indices are turned into colours,
// mixed, and matched to the destination's palette again.
TEST(ContextDescriptor, GenericAlphaCopyMixesRgbValues) {
    CPalette palette;
    palette.SetColor(1, 200, 100, 0);
    palette.SetColor(2, 0, 0, 0);
    palette.SetColor(3, 100, 50, 0);
    auto src = Surface(pixfmt::Indexed8, 2, 1);
    auto dst = Surface(pixfmt::Indexed8, 2, 1);
    src->SetPalette(std::make_unique<CPalette>(palette));
    dst->SetPalette(std::make_unique<CPalette>(palette));
    src->PutDirectPixel(0, 0, 1);
    dst->PutDirectPixel(0, 0, 2);
    src->AlphaCopy(0, 0, 2, 1, 0, 0, 128, *dst);
    // (200 * 128) / 255 = 100, (100 * 128) / 255 = 50: entry 3.
    EXPECT_EQ(dst->GetDirectPixel(0, 0), 3u);
}

TEST(ContextDescriptor, CopyAreaConvertsTheSourceToTheDestinationFormat) {
    auto src = Surface(pixfmt::RGB565, 3, 2);
    auto dst = Surface(pixfmt::RGB555, 3, 2);
    src->PutDirectPixel(1, 1, 0x07E0);  // full green in 5-6-5
    debuglog::Capture log;
    src->CopyArea(0, 0, 3, 2, 0, 0, *dst);
    // The conversion changes the source itself and lasts beyond the call, so native 5-6-5 values
    // kept for this surface no longer fit it afterwards.
    EXPECT_EQ(src->GetFormat(), pixfmt::RGB555);
    EXPECT_EQ(src->GetDepth(), 15);
    EXPECT_EQ(dst->GetDirectPixel(1, 1), 0x03E0u);
    EXPECT_TRUE(log.Contains("CContextDescriptor::CopyArea  Format not matching  (4 != 3)"));
    EXPECT_TRUE(log.ContainsPart("Converted To 15!"));
    // An unconvertible source copies nothing.
    auto alpha = Surface(pixfmt::ARGB4444, 3, 2);
    alpha->PutDirectPixel(0, 0, 0xFFFF);
    auto target = Surface(pixfmt::RGB24, 3, 2);
    alpha->CopyArea(0, 0, 3, 2, 0, 0, *target);
    EXPECT_EQ(target->GetDirectPixel(0, 0), 0u);
}

TEST(ContextDescriptor, TwoSurfaceClipping) {
    auto src = Surface(pixfmt::Indexed8, 6, 6);
    auto dst = Surface(pixfmt::Indexed8, 6, 6);
    // Each value names its place, 13 being (2, 1), and none is 0, so a 0 in the destination means
    // not written.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) src->PutDirectPixel(x, y, uint32_t(10 * y + x + 1));
    src->SetClip(1, 1, 4, 4);
    dst->SetClip(0, 0, 2, 5);
    // From (0, 0): the source clip moves the start to (1, 1) -> destination (3, 3);
    // the destination clip then ends at x = 2, so nothing remains.
    src->CopyArea(0, 0, 6, 6, 2, 2, *dst);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst->GetDirectPixel(x, y), 0u);
    // Destination starting left of its clip moves the source along.
    src->CopyArea(1, 1, 4, 1, -1, 0, *dst);
    EXPECT_EQ(dst->GetDirectPixel(0, 0), 13u);
    EXPECT_EQ(dst->GetDirectPixel(1, 0), 14u);
    EXPECT_EQ(dst->GetDirectPixel(2, 0), 15u);
    EXPECT_EQ(dst->GetDirectPixel(3, 0), 0u);
}

TEST(ContextDescriptor, SubByteRowCopies) {
    // 1 bit: a long copy between different bit positions, and an aligned one.
    for (int dstStart : {5, 3}) {
        // The source starts at bit 3, so start 3 lines both rows up while start 5 needs the bits
        // shifted. Twenty bits from bit 3 fill one whole byte between two partial ones.
        auto src = Surface(pixfmt::Indexed1, 40, 1);
        auto dst = Surface(pixfmt::Indexed1, 40, 1);
        const uint32_t pattern = 0b10110011100011110000;
        for (int i = 0; i < 20; ++i) src->PutDirectPixel(3 + i, 0, (pattern >> i) & 1);
        dst->PutDirectPixel(dstStart - 1, 0, 1);  // neighbours survive
        dst->PutDirectPixel(dstStart + 20, 0, 1);
        src->CopyArea(3, 0, 20, 1, dstStart, 0, *dst);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(dst->GetDirectPixel(dstStart + i, 0), (pattern >> i) & 1) << i;
        EXPECT_EQ(dst->GetDirectPixel(dstStart - 1, 0), 1u);
        EXPECT_EQ(dst->GetDirectPixel(dstStart + 20, 0), 1u);
    }
    // 4 bits: same parity, odd start, and different parity.
    const struct {
        int sx, dx, w;
    } cases[] = {{0, 0, 5}, {1, 3, 4}, {1, 2, 5}, {2, 1, 3}};
    // Two pixels share a byte, so whole bytes can only be moved when both starts are even or both
    // odd. The background of 15 never occurs in the source, which makes a stray write visible. For
    // 1 to 2, column 4 must show 1 + (4 - 2) + 1 = 4.
    for (const auto& c : cases) {
        auto src = Surface(pixfmt::Indexed4, 10, 1);
        auto dst = Surface(pixfmt::Indexed4, 10, 1);
        for (int x = 0; x < 10; ++x) {
            src->PutDirectPixel(x, 0, uint32_t(x + 1));
            dst->PutDirectPixel(x, 0, 15);
        }
        src->CopyArea(c.sx, 0, c.w, 1, c.dx, 0, *dst);
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= c.dx && x < c.dx + c.w;
            EXPECT_EQ(dst->GetDirectPixel(x, 0), inside ? uint32_t(c.sx + (x - c.dx) + 1) : 15u)
                << c.sx << "->" << c.dx << " at " << x;
        }
    }
}

TEST(ContextDescriptor, KeyedCopies) {
    // Depth 24, alpha 32: every non-key pixel arrives unchanged.
    auto src = Surface(pixfmt::RGB24, 3, 1);
    auto dst = Surface(pixfmt::RGB24, 3, 1);
    src->PutDirectPixel(0, 0, 0xFF00FF);
    src->PutDirectPixel(1, 0, 0x123456);
    src->PutDirectPixel(2, 0, 0xABCDEF);
    for (int x = 0; x < 3; ++x) dst->PutDirectPixel(x, 0, 0x777777);
    // The range of alpha depends on the depth: 32 is already a full copy at 24 bits, while the
    // 16-bit copy further down counts to 255. The key is given as an RGB colour.
    src->KeyAlphaCopy(0, 0, 3, 1, 0, 0, 0xFF00FF, 32, *dst);
    EXPECT_EQ(dst->GetDirectPixel(0, 0), 0x777777u);
    EXPECT_EQ(dst->GetDirectPixel(1, 0), 0x123456u);
    EXPECT_EQ(dst->GetDirectPixel(2, 0), 0xABCDEFu);
    // Alpha 16 of 32 mixes halfway.
    dst->PutDirectPixel(1, 0, 0x777777);
    src->KeyAlphaCopy(0, 0, 3, 1, 0, 0, 0xFF00FF, 16, *dst);
    // Halves are rounded down for each channel: (0x12 + 0x77) / 2 is 137 / 2 = 68.
    EXPECT_EQ(dst->GetDirectPixel(1, 0), uint32_t(((0x12 + 0x77) / 2) << 16 | ((0x34 + 0x77) / 2) << 8 | ((0x56 + 0x77) / 2)));

    // 16 bits: key skipped, alpha 255 copies, others blend like AlphaCopy.
    auto s16 = Surface(pixfmt::RGB565, 2, 1);
    auto d16 = Surface(pixfmt::RGB565, 2, 1);
    s16->PutPixel(0, 0, 0xFF00FF);
    s16->PutPixel(1, 0, 0xFFFFFF);
    d16->PutDirectPixel(0, 0, 0x1234);
    s16->KeyAlphaCopy(0, 0, 2, 1, 0, 0, 0xFF00FF, 128, *d16);
    EXPECT_EQ(d16->GetDirectPixel(0, 0), 0x1234u);
    EXPECT_EQ(d16->GetDirectPixel(1, 0), uint32_t((15 << 11) | (31 << 5) | 15));

    // The plain keyed copy uses the source's own colour key.
    auto s8 = Surface(pixfmt::RGB555, 3, 1);
    auto d8 = Surface(pixfmt::RGB555, 3, 1);
    s8->SetColorKey(0xFF00FF);
    s8->PutPixel(0, 0, 0xFF00FF);
    s8->PutPixel(1, 0, 0x00FF00);
    d8->PutPixel(0, 0, 0x0000FF);
    s8->KeyCopy(0, 0, 3, 1, 0, 0, *d8);
    EXPECT_EQ(d8->GetDirectPixel(0, 0), 0x001Fu);
    EXPECT_EQ(d8->GetDirectPixel(1, 0), 0x03E0u);
}

TEST(ContextDescriptor, MaskOperations) {
    auto mask = Surface(pixfmt::Alpha8, 3, 1);
    mask->PutDirectPixel(0, 0, 0);
    mask->PutDirectPixel(1, 0, 255);
    mask->PutDirectPixel(2, 0, 128);

    auto src = Surface(pixfmt::RGB555, 3, 1);
    auto dst = Surface(pixfmt::RGB555, 3, 1);
    for (int x = 0; x < 3; ++x) src->PutDirectPixel(x, 0, 0x7FFF);
    src->MaskBlend(0, 0, 3, 1, 0, 0, *mask, 255, *dst);
    EXPECT_EQ(dst->GetDirectPixel(0, 0), 0u);
    EXPECT_EQ(dst->GetDirectPixel(1, 0), 0x7FFFu);
    // f = 128: 255 * 128 / 255 = 128 per channel, packed back to 16 (128 >> 3).
    EXPECT_EQ(dst->GetDirectPixel(2, 0), uint32_t((16 << 10) | (16 << 5) | 16));

    // Depth 8 mixes the values themselves; strength scales the mask.
    auto s8 = Surface(pixfmt::Alpha8, 3, 1);
    auto d8 = Surface(pixfmt::Alpha8, 3, 1);
    for (int x = 0; x < 3; ++x) {
        s8->PutDirectPixel(x, 0, 200);
        d8->PutDirectPixel(x, 0, 100);
    }
    // Strength 128 turns the mask values 255 and 128 into 128 and 128 * 128 / 255 = 64. The
    // destination keeps the remainder to 255, so the results are 150 and 125.
    s8->MaskBlend(0, 0, 3, 1, 0, 0, *mask, 128, *d8);
    EXPECT_EQ(d8->GetDirectPixel(0, 0), 100u);
    EXPECT_EQ(d8->GetDirectPixel(1, 0), uint32_t((127 * 100 + 128 * 200) / 255));
    EXPECT_EQ(d8->GetDirectPixel(2, 0), uint32_t((191 * 100 + 64 * 200) / 255));

    auto copied = Surface(pixfmt::RGB555, 3, 1);
    // Unlike the blend, the copy does not weigh the mask: 128 brings the pixel over whole, just as
    // 255 does, and 0 leaves it out.
    src->MaskCopy(0, 0, 3, 1, 0, 0, *mask, *copied);
    EXPECT_EQ(copied->GetDirectPixel(0, 0), 0u);
    EXPECT_EQ(copied->GetDirectPixel(1, 0), 0x7FFFu);
    EXPECT_EQ(copied->GetDirectPixel(2, 0), 0x7FFFu);
}

TEST(ContextDescriptor, ScaledMaskBlendStretchesTheSource) {
    auto src = Surface(pixfmt::RGB555, 2, 1);
    src->PutDirectPixel(0, 0, 0x7C00);  // red
    src->PutDirectPixel(1, 0, 0x001F);  // blue
    // The mask has the size of the source, not of the stretched area. Its values count to 32 here,
    // so 32 covers fully and 16 by half, whereas MaskBlend counts to 255.
    auto mask = Surface(pixfmt::Alpha8, 2, 1);
    mask->PutDirectPixel(0, 0, 32);
    mask->PutDirectPixel(1, 0, 16);
    auto dst = Surface(pixfmt::RGB555, 6, 2);
    dst->SetClip(0, 0, 4, 1);
    // Two pixels by one become four by two, so each source pixel fills a block of 2 by 2: red in
    // columns 1 and 2, blue in 3 and 4. The check at (2, 1) shows the single source row repeated
    // downwards.
    src->ScaledMaskBlend(1, 0, 4, 2, *mask, 255, *dst);
    EXPECT_EQ(dst->GetDirectPixel(0, 0), 0u);
    EXPECT_EQ(dst->GetDirectPixel(1, 0), 0x7C00u);
    EXPECT_EQ(dst->GetDirectPixel(2, 1), 0x7C00u);
    EXPECT_EQ(dst->GetDirectPixel(3, 0), uint32_t(15));  // half of blue 31
    EXPECT_EQ(dst->GetDirectPixel(4, 0), uint32_t(15));
    EXPECT_EQ(dst->GetDirectPixel(5, 0), 0u);  // outside the clip

    // A mask of another size does nothing.
    auto small = Surface(pixfmt::Alpha8, 1, 1);
    auto untouched = Surface(pixfmt::RGB555, 4, 2);
    src->ScaledMaskBlend(0, 0, 4, 2, *small, 255, *untouched);
    EXPECT_EQ(untouched->GetDirectPixel(0, 0), 0u);
}

TEST(ContextDescriptor, FillBlendAndLines) {
    auto d = Surface(pixfmt::RGB565, 4, 3);
    d->SetClip(1, 0, 3, 1);
    // The rectangle covers the whole surface, so the inclusive clip alone decides that columns 1
    // to 3 of rows 0 and 1 are filled.
    d->FillBlend(-5, -5, 20, 20, 0xFFFFFF, 128);
    EXPECT_EQ(d->GetDirectPixel(0, 0), 0u);
    EXPECT_EQ(d->GetDirectPixel(1, 0), uint32_t((15 << 11) | (31 << 5) | 15));
    EXPECT_EQ(d->GetDirectPixel(3, 1), uint32_t((15 << 11) | (31 << 5) | 15));
    EXPECT_EQ(d->GetDirectPixel(1, 2), 0u);

    auto l = Surface(pixfmt::Indexed8, 5, 3);
    CPalette palette;
    palette.SetColor(9, 255, 255, 255);
    l->SetPalette(std::make_unique<CPalette>(palette));
    l->Line(0, 0, 4, 2, 0xFFFFFF);
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            if (l->GetDirectPixel(x, y)) lit.push_back({x, y});
    // Both end points are drawn, and y rises by one for every two columns.
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(l->GetPixel(2, 1), 0xFFFFFFu);
    // Not an exact palette colour: the lookup settles for the close white in entry 9.
    EXPECT_EQ(l->ToNative(0xFEFEFE), 9u);
}

TEST(ContextDescriptor, OverAPageWithAnOrigin) {
    CWinGPage page;
    ASSERT_TRUE(page.Create(10, 8, 32));
    page.SetClip(2, 2, 7, 5);
    page.OriginX = 3;
    page.OriginY = 1;
    // The origin becomes the descriptor's (0, 0), which leaves 10 - 3 = 7 columns and 8 - 1 = 7
    // rows. The page's clip moves along: left 2 - 3 = -1 is raised to 0, top is 2 - 1 = 1, right 7
    // - 3 = 4 and bottom 5 - 1 = 4.
    CContextDescriptor d(page);
    ASSERT_FALSE(d.IsHidden());
    EXPECT_EQ(d.GetWidth(), 7);
    EXPECT_EQ(d.GetHeight(), 7);
    EXPECT_EQ(d.GetClipLeft(), 0);
    EXPECT_EQ(d.GetClipTop(), 1);
    EXPECT_EQ(d.GetClipRight(), 4);
    EXPECT_EQ(d.GetClipBottom(), 4);
    d.PutPixel(1, 1, 0x123456);
    // The page's GetPixel counts from the origin too, so page pixel (4, 2) is asked for as (1, 1).
    EXPECT_EQ(page.GetPixel(4 - 3, 2 - 1), 0x123456u);
    d.PutPixel(0, 0, 0xFFFFFF);  // outside the clip
    EXPECT_EQ(page.GetPixel(0, 0), 0u);

    // Far to the left: nothing of it is visible.
    page.OriginX = -30;
    CContextDescriptor hidden(page);
    EXPECT_TRUE(hidden.IsHidden());
    hidden.PutPixel(30, 3, 0xFFFFFF);

    // A negative origin still only reaches the page.
    page.OriginX = -2;
    page.OriginY = 0;
    page.SetClip(-1, -1, -1, -1);
    CContextDescriptor left(page);
    ASSERT_FALSE(left.IsHidden());
    // Page column 0 is descriptor column 0 - (-2) = 2, so columns 0 and 1 have no memory behind
    // them and must not be written.
    EXPECT_EQ(left.GetClipLeft(), 2);
    left.PutDirectPixel(0, 0, 0xFFFFFF);  // in front of the page: ignored
    left.PutPixel(2, 0, 0xABCDEF);
    // With the origin back at 0, GetPixel reads plain page coordinates.
    page.OriginX = page.OriginY = 0;
    EXPECT_EQ(page.GetPixel(0, 0), 0xABCDEFu);
}

// Pixels of 15 bits take two bytes like 16-bit ones: a descriptor over a
// page with an origin must start at the origin's pixel at every depth (the
// GUI's hot tips blend their box through such a descriptor).
TEST(ContextDescriptor, OriginStartsAtThatPixelAtEveryDepth) {
    for (int depth : {16, 24, 32}) {
        SCOPED_TRACE(depth);
        CWinGPage page;
        ASSERT_TRUE(page.Create(64, 4, depth));
        page.OriginX = 45;
        page.OriginY = 1;
        CContextDescriptor d(page);
        ASSERT_FALSE(d.IsHidden());
        d.PutPixel(2, 1, 0xF80800);
        page.OriginX = page.OriginY = 0;
        // Column 45 + 2 and row 1 + 1 give (47, 2). The neighbours are checked as well, because a
        // start that is off by a pixel or by part of one would colour them.
        EXPECT_EQ(page.GetPixel(47, 2), page.ToNative(0xF80800));
        EXPECT_EQ(page.GetPixel(46, 2), 0u);
        EXPECT_EQ(page.GetPixel(48, 2), 0u);
    }
}

TEST(ContextDescriptor, OverAnImageAndARectangle) {
    CImage image(4, 3, 16);
    image.SetColorKey(0xFF00FF);
    CContextDescriptor whole(image);
    EXPECT_EQ(whole.GetFormat(), pixfmt::RGB565);
    EXPECT_EQ(whole.GetPitch(), 8);
    // The key is kept at the precision of the surface, so it must equal the colour after a round
    // trip through 5-6-5, not necessarily the one that was set.
    EXPECT_EQ(whole.GetColorKey(), pix::Unpack565(pix::Pack565(0xFF00FF)));
    // The rectangle reaches past the image and is cut to what is left from (1, 1): 4 - 1 = 3
    // columns and 3 - 1 = 2 rows. Its own (0, 0) is then the image's (1, 1).
    CContextDescriptor part(image, 1, 1, 10, 10);
    EXPECT_EQ(part.GetWidth(), 3);
    EXPECT_EQ(part.GetHeight(), 2);
    part.PutDirectPixel(0, 0, 0xBEEF);
    EXPECT_EQ(image.GetPixel(1, 1), 0xBEEFu);
}

}  // namespace
