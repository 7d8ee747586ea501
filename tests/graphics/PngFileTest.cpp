// PNG pictures of pages: what the game writes must read back, pixel for
// pixel, through an independent decoder, whatever the picture holds.

#include "graphics/GfxPage.h"
#include "graphics/PngFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cctype>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

bool Decode(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    width = int(image.width);
    height = int(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    if (!ok)
        ADD_FAILURE() << image.message;
    return ok;
}

struct Picture {
    const char* name;
    int width, height;
    // The colour byte at (x, y, channel).
    std::function<uint8_t(int x, int y, int c)> byte;
};

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << picture.name;
}

class PngRoundTrip : public ::testing::TestWithParam<Picture> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixels)
{
    const Picture& p = GetParam();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(p.byte(x, y, c));
    const std::vector<uint8_t> file = EncodePng(p.width, p.height, rgb);
    int width = 0, height = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(Decode(file, width, height, decoded)) << p.name;
    EXPECT_EQ(width, p.width);
    EXPECT_EQ(height, p.height);
    EXPECT_TRUE(decoded == rgb) << p.name;
}

uint8_t Noise(int x, int y, int c)
{
    // Fixed per position, so every run encodes the same picture.
    std::minstd_rand random(uint32_t(x * 7919 + y * 104729 + c * 31 + 1));
    return uint8_t(random());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngRoundTrip,
    ::testing::Values(
        Picture{"one pixel", 1, 1, [](int, int, int c) { return uint8_t(40 * c + 7); }},
        Picture{"flat, runs longer than a match", 640, 3, [](int, int, int c) { return uint8_t(c == 2 ? 200 : 10); }},
        Picture{"noise, nothing to match", 97, 61, Noise},
        Picture{"gradient with odd width", 33, 17, [](int x, int y, int c) { return uint8_t(x * 7 + y * 3 + c); }},
        // Rows repeating after more than a match window (32 KB) only.
        Picture{"far repeats", 300, 160,
                [](int x, int y, int c) { return (y % 40) < 38 ? Noise(x, y % 40, c) : uint8_t(x + c); }},
        // Short repeats overlapping their own copy, and matches of every length.
        Picture{"stripes", 200, 50,
                [](int x, int y, int c) { return uint8_t((x % (1 + y % 13)) * 17 + c); }}),
    [](const ::testing::TestParamInfo<Picture>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PngFile, RefusesSizesThatDoNotMatchTheBuffer)
{
    EXPECT_TRUE(EncodePng(0, 5, {}).empty());
    EXPECT_TRUE(EncodePng(2, 2, std::vector<uint8_t>(11)).empty());
}

// A page's pixels at twice their size: each becomes a 2 x 2 block of its
// colour, 5-bit channels widened to the full 8 bits.
TEST(PngFile, PageAtTwiceItsSize)
{
    for (int depth : {15, 24, 32}) {
        CWinGPage page;
        ASSERT_TRUE(page.Create(3, 2, depth));
        page.PutPixel(0, 0, page.ToNative(0xFFFFFF));
        page.PutPixel(2, 1, page.ToNative(0xFF0000));
        page.PutPixel(1, 1, page.ToNative(0x0000FF));
        const std::vector<uint8_t> rgb = PageRgb(page, 2);
        ASSERT_EQ(rgb.size(), size_t(6 * 4 * 3)) << depth;
        auto at = [&](int x, int y) {
            const size_t i = (size_t(y) * 6 + size_t(x)) * 3;
            return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint32_t expected = (x < 2 && y < 2)              ? 0xFFFFFF
                                          : (x >= 4 && y >= 2)          ? 0xFF0000
                                          : (x >= 2 && x < 4 && y >= 2) ? 0x0000FF
                                                                        : 0x000000;
                EXPECT_EQ(at(x, y), expected) << "depth " << depth << " at " << x << "," << y;
            }
    }
}

}  // namespace
