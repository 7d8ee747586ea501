// Writes the finished pictures through the game's own image class, so the
// files are exactly what CImage reads back: 24-bit pixels (blue, green, red),
// and for keyed pictures the colour key 0xFF00FF plus the run list of opaque
// and transparent stretches, so sprites draw without testing every pixel.
#include <cstdio>

#include "Paint.h"
#include "graphics/Image.h"

namespace art {

bool WriteVez(const Pixels& p, const std::string& path) {
    CImage image;
    if (!image.Init(p.width, p.height, 24)) {
        std::fprintf(stderr, "art: cannot make a %d x %d image for %s\n", p.width, p.height, path.c_str());
        return false;
    }
    uint8_t* data = image.GetData();
    const int rowSize = image.GetRowSize();
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = data + static_cast<size_t>(y) * rowSize;
        for (int x = 0; x < p.width; ++x) {
            uint32_t c = p.rgb[static_cast<size_t>(y) * p.width + x];
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    if (p.keyed) {
        image.SetColorKey(kColourKey);
        if (!image.Compress()) {
            std::fprintf(stderr, "art: cannot build the run list of %s\n", path.c_str());
            return false;
        }
    }
    if (!image.Save(path, p.keyed, nullptr)) {
        std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteImage(const Pixels& pixels, const std::string& vezPath, const std::string& previewPng) {
    bool ok = WriteVez(pixels, vezPath);
    if (!previewPng.empty()) ok = WritePng(pixels, previewPng) && ok;
    return ok;
}

}  // namespace art
