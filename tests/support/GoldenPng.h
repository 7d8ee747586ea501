#pragma once
// Golden pictures: PNG files compared pixel by pixel with what was drawn.
// BRASSY_UPDATE_GOLDENS=1 rewrites the golden on purpose; on a mismatch the
// actual picture is written into the working directory under the given name.

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct SPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 8-bit RGB, rows top down
};

inline bool WritePng(const std::string& path, const SPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, SPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

enum class EGolden { Same, Differs, Missing, Rewritten };

// Compares with the golden (or rewrites it on purpose); `differing` counts
// the pixels that are not the same.
inline EGolden MatchGolden(const std::string& golden, const SPicture& actual, const std::string& actualName,
                           int& differing)
{
    differing = 0;
    if (const char* update = std::getenv("BRASSY_UPDATE_GOLDENS"); update && *update == '1')
        return WritePng(golden, actual) ? EGolden::Rewritten : EGolden::Missing;
    SPicture expected;
    if (!ReadPng(golden, expected))
        return EGolden::Missing;
    const bool sized = expected.width == actual.width && expected.height == actual.height;
    if (sized)
        for (size_t i = 0; i < actual.rgb.size(); i += 3)
            if (actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
                actual.rgb[i + 2] != expected.rgb[i + 2])
                ++differing;
    if (sized && differing == 0)
        return EGolden::Same;
    if (!sized)
        differing = actual.width * actual.height;
    WritePng(actualName, actual);
    return EGolden::Differs;
}
