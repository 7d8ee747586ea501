#pragma once
// Small builders for the reader tests: little-endian byte strings and
// picture data the tests compare against.

#include "graphics/ContextDescriptor.h"
#include "graphics/ImageFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace readertest {

struct Bytes {
    std::string s;
    Bytes& u8(uint32_t v) {
        s += char(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& raw(const std::string& t) {
        s += t;
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& t) {
        s.append(t.begin(), t.end());
        return *this;
    }
};

// Deterministic filler bytes.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return out;
}

// Rows of a record, line size bytes each, top row first.
inline std::vector<uint8_t> Rows(const CContextDescriptor& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* row = image.GetRowAddress(y);
        out.insert(out.end(), row, row + image.GetLineSize());
    }
    return out;
}

}  // namespace readertest
