// Writes the finished pictures in the game's own VEZ image format: 24-bit
// pixels (blue, green, red), and for keyed pictures the colour key 0xFF00FF in
// the header plus the run list of opaque and transparent stretches, so the
// game can draw sprites without testing every pixel.
#include <cstdio>
#include <vector>

#include "Paint.h"

namespace art {

namespace {

void Put8(std::vector<unsigned char>& out, unsigned v) { out.push_back(static_cast<unsigned char>(v & 0xFF)); }
void Put16(std::vector<unsigned char>& out, unsigned v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One row's run bytes: bit 7 marks a transparent run, bits 0-6 its length; a
// row that is one run is the single byte 0x00 or 0x80.
std::vector<unsigned char> RowRuns(const Pixels& p, int y) {
    std::vector<unsigned char> runs;
    const uint32_t* row = &p.rgb[static_cast<size_t>(y) * p.width];
    int x = 0;
    while (x < p.width) {
        bool clear = row[x] == kColourKey;
        int end = x;
        while (end < p.width && (row[end] == kColourKey) == clear) ++end;
        int length = end - x;
        unsigned char flag = clear ? 0x80 : 0x00;
        if (x == 0 && end == p.width) {
            runs.push_back(flag);
        } else {
            while (length > 127) {
                runs.push_back(static_cast<unsigned char>(flag | 127));
                length -= 127;
            }
            runs.push_back(static_cast<unsigned char>(flag | length));
        }
        x = end;
    }
    return runs;
}

}  // namespace

bool WriteVez(const Pixels& p, const std::string& path) {
    if (p.width <= 0 || p.height <= 0 || p.width > 0xFFFF || p.height > 0xFFFF) return false;
    std::vector<unsigned char> out;
    Put8(out, p.keyed ? 5 : 1);  // 5: with run list
    Put8(out, 24);
    Put32(out, 1);
    Put16(out, static_cast<unsigned>(p.width));
    Put16(out, static_cast<unsigned>(p.height));
    Put32(out, p.keyed ? kColourKey : 0);
    for (uint32_t c : p.rgb) {
        Put8(out, c);
        Put8(out, c >> 8);
        Put8(out, c >> 16);
    }
    if (p.keyed) {
        std::vector<unsigned char> list;
        for (int y = 0; y < p.height; ++y) {
            std::vector<unsigned char> runs = RowRuns(p, y);
            Put16(list, static_cast<unsigned>(runs.size()));
            list.insert(list.end(), runs.begin(), runs.end());
        }
        Put32(out, static_cast<uint32_t>(list.size()));
        out.insert(out.end(), list.begin(), list.end());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "art: cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteImage(const Pixels& pixels, const std::string& vezPath, const std::string& previewPng) {
    bool ok = WriteVez(pixels, vezPath);
    if (!previewPng.empty()) ok = WritePng(pixels, previewPng) && ok;
    return ok;
}

}  // namespace art
