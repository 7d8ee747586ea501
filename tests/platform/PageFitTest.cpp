// The page's place in a window or on the screen, and pointer positions taken
// back through it.

#include "platform/PageFit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

TEST(PageFit, ThePageSitsCentredAtTheLargestWholeFactor)
{
    struct Case {
        int areaW, areaH;
        int x, y, scale;
    } cases[] = {
        {640, 480, 0, 0, 1},       // the page itself
        {1280, 960, 0, 0, 2},      // an exact multiple
        {1279, 960, 319, 240, 1},  // a pixel short of factor 2: 1, centred
        {1500, 1000, 110, 20, 2},  // borders, odd room split evenly
        {1920, 1080, 320, 60, 2},  // a common desktop: height decides
        {3840, 1080, 1280, 60, 2}, // a very wide one
        {2560, 1600, 320, 80, 3},
        {600, 400, 0, 0, 1},       // smaller than the page: its top left corner stays in view
    };
    for (const Case& c : cases) {
        const platform::PagePlacement at = platform::PlacePage(c.areaW, c.areaH, 640, 480);
        EXPECT_EQ(at.scale, c.scale) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(at.x, c.x) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(at.y, c.y) << c.areaW << "x" << c.areaH;
    }
}

TEST(PageFit, PointsMapBackToThePageAndTheBorderIsOutside)
{
    // 1500 x 1000: the page at factor 2 from (110, 20) to (1389, 979).
    const platform::PagePlacement at = platform::PlacePage(1500, 1000, 640, 480);
    struct Case {
        int ax, ay;
        bool inside;
        int px, py;
    } cases[] = {
        {110, 20, true, 0, 0},       // the first pixel
        {111, 21, true, 0, 0},       // the same page pixel, doubled
        {112, 20, true, 1, 0},
        {1389, 979, true, 639, 479}, // the last pixel
        {109, 20, false, 0, 0},      // one left of the page: border, at its edge
        {110, 19, false, 0, 0},
        {1390, 500, false, 639, 240},
        {700, 980, false, 295, 479},
        {0, 0, false, 0, 0},
        {-5, -5, false, 0, 0},       // beyond the window while a button is held
        {1600, 1200, false, 639, 479},
    };
    for (const Case& c : cases) {
        int px = -1, py = -1;
        EXPECT_EQ(platform::AreaToPage(at, 640, 480, c.ax, c.ay, px, py), c.inside) << c.ax << "," << c.ay;
        EXPECT_EQ(px, c.px) << c.ax << "," << c.ay;
        EXPECT_EQ(py, c.py) << c.ax << "," << c.ay;
    }
}

TEST(PageFit, TheWindowOpensAsLargeAsFitsTheDesktop)
{
    struct Case {
        int usableW, usableH, wanted, scale;
    } cases[] = {
        {1920, 1080, 0, 2},  // room for frame and title left at factor 2
        {1920, 1040, 0, 2},  // below a panel
        {1280, 1024, 0, 1},  // 1280 wide leaves no room for a frame at 2
        {3840, 2160, 0, 4},
        {800, 600, 0, 1},
        {600, 400, 0, 1},    // at least 1
        {1920, 1080, 1, 1},  // the remembered factor
        {3840, 2160, 3, 3},
        {1280, 1024, 2, 2},  // remembered from a maximised window: it fits the desktop
        {1920, 1080, 5, 2},  // remembered on a larger desktop: no larger than fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::OpeningScale(c.usableW, c.usableH, 640, 480, c.wanted), c.scale)
            << c.usableW << "x" << c.usableH << " wanted " << c.wanted;
}

}  // namespace

// Only changed rows go to the screen, so every changed row must be found (a
// missed one leaves a stale line on the screen) and the remembered page must
// follow, or the next frame is compared with the wrong one.
TEST(PageFit, ChangedRowsSpanEveryRowThatDiffersFromTheShownPage)
{
    constexpr int kRows = 6, kRowBytes = 4, kPitch = 6;  // a pitch wider than the row
    struct Case {
        const char* what;
        std::vector<int> touched;  // rows changed against the shown page
        int first, last;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"the top row", {0}, 0, 0},
        {"the bottom row", {5}, 5, 5},
        {"one inside", {3}, 3, 3},
        {"two apart", {1, 4}, 1, 4},
        {"all", {0, 1, 2, 3, 4, 5}, 0, 5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> page(kPitch * kRows, 7);
        std::vector<uint8_t> shown;
        int first = -1, last = -1;
        platform::ChangedRows(page.data(), kPitch, kRowBytes, kRows, shown, first, last);
        EXPECT_EQ(first, 0) << c.what << ": the first frame is all new";
        EXPECT_EQ(last, kRows - 1) << c.what;
        page[2 * kPitch + kRowBytes] = 99;  // beyond the row: not part of the page
        for (int row : c.touched)
            page[row * kPitch + kRowBytes - 1] = 1;
        platform::ChangedRows(page.data(), kPitch, kRowBytes, kRows, shown, first, last);
        if (c.touched.empty()) {
            EXPECT_GT(first, last) << c.what;
        } else {
            EXPECT_EQ(first, c.first) << c.what;
            EXPECT_EQ(last, c.last) << c.what;
        }
        platform::ChangedRows(page.data(), kPitch, kRowBytes, kRows, shown, first, last);
        EXPECT_GT(first, last) << c.what << ": shown again, nothing has changed";
    }
}


// The window gets only the areas that changed; a changed pixel outside them
// stays stale on the screen, so each band's area must cover every change in
// it, and no band without a change may be sent.
TEST(PageFit, ChangedAreasCoverEveryChangedPixelBandByBand)
{
    constexpr int kRows = 10, kBand = 4;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> touched;  // (x, y) pixels changed
        std::vector<platform::PageArea> areas;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{5, 2}}, {{5, 2, 1, 1}}},
        {"pixels 0 and 12 of a row", {{0, 3}, {12, 3}}, {{0, 3, 13, 1}}},
        {"pixel 12 (the tail of width 13)", {{12, 0}}, {{12, 0, 1, 1}}},
        {"two rows of one band", {{2, 1}, {9, 3}}, {{2, 1, 8, 3}}},
        {"two bands", {{4, 0}, {7, 9}}, {{4, 0, 1, 1}, {7, 9, 1, 1}}},
        {"across a band edge", {{6, 3}, {6, 4}}, {{6, 3, 1, 1}, {6, 4, 1, 1}}},
    };
    // Pixels are compared four at a time: a width of whole words, and one
    // with a tail of single pixels after them.
    for (const int width : {16, 13}) {
        const int pitch = width * 2 + 6;  // a pitch wider than the row
        for (const Case& c : cases) {
            std::vector<uint8_t> page(pitch * kRows, 7);
            std::vector<uint8_t> shown;
            auto areas = platform::ChangedAreas(page.data(), pitch, width, kRows, kBand, shown);
            ASSERT_EQ(areas.size(), 1u) << c.what << ": the first frame is all new";
            EXPECT_EQ(areas[0].w, width);
            EXPECT_EQ(areas[0].h, kRows);
            page[5 * pitch + width * 2] = 99;  // beyond the row: not part of the page
            for (auto [x, y] : c.touched)
                page[y * pitch + x * 2 + 1] = 1;
            areas = platform::ChangedAreas(page.data(), pitch, width, kRows, kBand, shown);
            ASSERT_EQ(areas.size(), c.areas.size()) << c.what << ", width " << width;
            for (size_t i = 0; i < areas.size(); ++i) {
                const auto& want = c.areas[i];
                EXPECT_TRUE(areas[i].x == want.x && areas[i].y == want.y && areas[i].w == want.w &&
                            areas[i].h == want.h)
                    << c.what << ", width " << width << ", area " << i << ": " << areas[i].x << "," << areas[i].y
                    << " " << areas[i].w << "x" << areas[i].h;
            }
            EXPECT_TRUE(platform::ChangedAreas(page.data(), pitch, width, kRows, kBand, shown).empty())
                << c.what << ", width " << width << ": shown again, nothing has changed";
        }
    }
}

// A hint of where the page may have changed limits the comparison to its
// tiles, and each run of them in a band is an area of its own: two sprites
// far apart do not make one wide area. What lies outside is left as shown.
TEST(PageFit, ChangedAreasWithAHintCompareOnlyItsTilesAndSplitAtItsRuns)
{
    constexpr int kWidth = 40, kRows = 8, kPitch = kWidth * 2;
    std::vector<uint8_t> page(kPitch * kRows, 7);
    std::vector<uint8_t> shown;
    platform::ChangedAreas(page.data(), kPitch, kWidth, kRows, 4, shown);
    for (auto [x, y] : {std::pair{1, 1}, {33, 2}, {20, 6}})
        page[y * kPitch + x * 2] = 1;
    platform::PageChanges hint;
    hint.tileW = 8;
    hint.tileH = 4;
    hint.rows = {0b10001, 0b00000};  // tiles 0 and 4 of the first row of tiles
    auto areas = platform::ChangedAreas(page.data(), kPitch, kWidth, kRows, 4, shown, &hint);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(areas[0].x == 1 && areas[0].y == 1 && areas[0].w == 1 && areas[0].h == 1);
    EXPECT_TRUE(areas[1].x == 33 && areas[1].y == 2 && areas[1].w == 1 && areas[1].h == 1);
    // Without a hint the pixel outside it is found: it was never taken as shown.
    areas = platform::ChangedAreas(page.data(), kPitch, kWidth, kRows, 4, shown);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(areas[0].x == 20 && areas[0].y == 6 && areas[0].w == 1 && areas[0].h == 1);
}
