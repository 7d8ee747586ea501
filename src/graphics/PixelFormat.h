#pragma once
// Pixel format codes and the small helpers every graphics unit shares.
// Colours outside an image are always 0xRRGGBB ("RGB values").

#include <cstdint>
#include <cstring>

namespace pixfmt {

enum : int {
    None = 0,
    Indexed8 = 1,   // palette index, 256 entries
    ARGB1555 = 2,   // bit 15 opaque flag, 5-5-5 colour
    RGB555 = 3,     // bit 15 zero
    RGB565 = 4,
    RGB24 = 5,      // bytes blue, green, red
    XRGB32 = 6,     // bytes blue, green, red, unused
    ARGB32 = 7,     // bytes blue, green, red, alpha (255 opaque)
    Alpha8 = 8,     // coverage byte
    ARGB4444 = 9,
    Indexed4 = 11,  // two pixels per byte, left pixel in the high nibble
    Indexed1 = 12,  // eight pixels per byte, left pixel in bit 7
    Indexed2 = 13,  // four pixels per byte; nothing converts or draws it
};

// Bits per pixel of a format (0 for unknown codes).
int Depth(int format);
// Format used for a surface that is only described by its depth (0: none).
int FromDepth(int depth);
// 1, 2, 3 or 4; 0 for the sub-byte and unknown formats.
int BytesPerPixel(int format);
// Bytes a row of `width` pixels needs in this format.
int LineSize(int format, int width);
// Bytes a row of `width` pixels needs at a bit depth (15 counts as 16).
int LineSizeForDepth(int depth, int width);

}  // namespace pixfmt

namespace pix {

inline uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Write16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline uint32_t Read24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline void Write24(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); }
inline uint32_t Read32(const uint8_t* p) { return Read24(p) | (uint32_t(p[3]) << 24); }
inline void Write32(uint8_t* p, uint32_t v) { Write24(p, v); p[3] = uint8_t(v >> 24); }

// RGB value (0xRRGGBB) packed to 5-5-5 / 5-6-5 by dropping low bits.
inline uint16_t Pack555(uint32_t rgb) {
    return uint16_t((((rgb >> 19) & 0x1F) << 10) | (((rgb >> 11) & 0x1F) << 5) | ((rgb >> 3) & 0x1F));
}
inline uint16_t Pack565(uint32_t rgb) {
    return uint16_t((((rgb >> 19) & 0x1F) << 11) | (((rgb >> 10) & 0x3F) << 5) | ((rgb >> 3) & 0x1F));
}
inline uint16_t Pack555(int r, int g, int b) { return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); }
inline uint16_t Pack565(int r, int g, int b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A 5-bit channel widened to 8 bits, c * 255 / 31 truncated.
inline int Widen5(int c) { return c * 255 / 31; }
inline int Widen6(int c) { return c * 255 / 63; }
// A 5-bit green widened to 6 bits.
inline int Green5To6(int g) { return (g * 63 + 15) / 31; }

// 5-5-5 / 5-6-5 back to an RGB value with the channels widened.
inline uint32_t Unpack555(uint32_t v) {
    return (uint32_t(Widen5((v >> 10) & 0x1F)) << 16) | (uint32_t(Widen5((v >> 5) & 0x1F)) << 8) |
           uint32_t(Widen5(v & 0x1F));
}
inline uint32_t Unpack565(uint32_t v) {
    return (uint32_t(Widen5((v >> 11) & 0x1F)) << 16) | (uint32_t(Widen6((v >> 5) & 0x3F)) << 8) |
           uint32_t(Widen5(v & 0x1F));
}
inline uint16_t Convert555To565(uint32_t v) {
    return uint16_t(((v & 0x7C00) << 1) | (Green5To6((v >> 5) & 0x1F) << 5) | (v & 0x1F));
}
inline uint16_t Convert565To555(uint32_t v) {
    return uint16_t(((v >> 1) & 0x7C00) | (((v >> 6) & 0x1F) << 5) | (v & 0x1F));
}

}  // namespace pix
