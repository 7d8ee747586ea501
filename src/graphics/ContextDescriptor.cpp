/*
 * Draws on and copies between pixel surfaces of 1 to 32 bits through a table of functions picked
 * by depth. Public methods check visibility and bounds, turn RGB into the stored pixel form and
 * then call a table entry, which expects coordinates that are already valid. Copies between two
 * surfaces first bring the source to the destination's format, then trim the rectangle to both
 * clips, then run the primitive, and that order matters because a conversion replaces the source's
 * table. The depth and the table must change together, so Attach, Create and ConvertSelfTo rebuild
 * both. Descriptors made from a page or an image draw straight into its memory.
 */
#include "graphics/ContextDescriptor.h"

#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace pixfmt;

// RGB555 reports 15 although it is stored in two bytes, so the depth can tell it from RGB565 when
// a table is chosen. Byte steps must therefore not be worked out as depth / 8. A format without a
// case gives 0, for which TableFor selects no depth-specific functions.
int DepthOfFormat(int format) {
    switch (format) {
    case Indexed1: return 1;
    case Indexed4: return 4;
    case Indexed8: case Alpha8: return 8;
    case RGB555: return 15;
    case RGB565: return 16;
    case RGB24: return 24;
    case XRGB32: case ARGB32: return 32;
    default: return 0;
    }
}

namespace {

using Desc = CContextDescriptor;

inline uint8_t* Addr(const Desc& d, int x, int y) { return d.GetPixelAddress(x, y); }

// ---------------------------------------------------------------- channel arithmetic

// Mixes two 16-bit pixels per channel at their stored widths:
// (dst * (255 - a) + src * a) / 255.
template <bool G6>
inline uint16_t Blend16(uint32_t s, uint32_t d, int a) {
    // The weights a and 255 - a add up to 255, so a result can't overflow its field as long as a
    // is 0..255. With d = 31, s = 0 and a = 128 a five-bit field becomes 31 * 127 / 255 = 15. The
    // ends are exact: 0 gives the destination, 255 the source.
    const int ia = 255 - a;
    int r, g, b;
    if (G6) {
        r = (int((d >> 11) & 31) * ia + int((s >> 11) & 31) * a) / 255;
        g = (int((d >> 5) & 63) * ia + int((s >> 5) & 63) * a) / 255;
        b = (int(d & 31) * ia + int(s & 31) * a) / 255;
        return uint16_t((r << 11) | (g << 5) | b);
    }
    r = (int((d >> 10) & 31) * ia + int((s >> 10) & 31) * a) / 255;
    g = (int((d >> 5) & 31) * ia + int((s >> 5) & 31) * a) / 255;
    b = (int(d & 31) * ia + int(s & 31) * a) / 255;
    return uint16_t((r << 10) | (g << 5) | b);
}

// Touches three bytes only, so the fourth byte of a 32-bit destination pixel keeps its value.
inline void BlendBytes(const uint8_t* s, uint8_t* d, int a) {
    const int ia = 255 - a;
    d[0] = uint8_t((d[0] * ia + s[0] * a) / 255);
    d[1] = uint8_t((d[1] * ia + s[1] * a) / 255);
    d[2] = uint8_t((d[2] * ia + s[2] * a) / 255);
}

// Mixes on a scale of 32: (a * src - dst * (a - 32)) >> 5.
inline uint8_t Mix32(int s, int d, int a) { return uint8_t((a * s - d * (a - 32)) >> 5); }

// Reads the stored value without turning it into RGB. Four-byte pixels include their top byte,
// which matters to the colour-key comparisons.
template <int BPP>
inline uint32_t ReadNative(const uint8_t* p) {
    if constexpr (BPP == 1) return p[0];
    else if constexpr (BPP == 2) return pix::Read16(p);
    else if constexpr (BPP == 3) return pix::Read24(p);
    else return pix::Read32(p);
}

template <int BPP>
inline void WriteNative(uint8_t* p, uint32_t v) {
    if constexpr (BPP == 1) p[0] = uint8_t(v);
    else if constexpr (BPP == 2) pix::Write16(p, v);
    else if constexpr (BPP == 3) pix::Write24(p, v);
    else pix::Write32(p, v);
}

// ---------------------------------------------------------------- 1: put pixel (native)

void PutPixel1(Desc& d, int x, int y, uint32_t v) {
    // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under the bit 0x80
    // >> 2 = 0x20. Any nonzero value sets the bit.
    uint8_t* p = d.GetRowAddress(y) + (x >> 3);
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (v) *p |= bit; else *p &= uint8_t(~bit);
}
void PutPixel4(Desc& d, int x, int y, uint32_t v) {
    // Two pixels share a byte, the even column in the high half, so the neighbour's half has to be
    // masked and written back.
    uint8_t* p = d.GetRowAddress(y) + (x >> 1);
    if (x & 1) *p = uint8_t((*p & 0xF0) | (v & 0x0F));
    else *p = uint8_t((*p & 0x0F) | ((v & 0x0F) << 4));
}
template <int BPP>
void PutPixelN(Desc& d, int x, int y, uint32_t v) {
    WriteNative<BPP>(Addr(d, x, y), v);
}

// Returns the palette index or packed colour as stored, without checking coordinates; the callers
// must have done that. GetIndexed turns the result into a colour, GetDirectPixel hands it out
// unchanged.
uint32_t NativeAt(const Desc& d, int x, int y) {
    const uint8_t* row = d.GetRowAddress(y);
    switch (d.GetDepth()) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 15: case 16: return pix::Read16(row + x * 2);
    case 24: return pix::Read24(row + x * 3);
    case 32: return pix::Read32(row + x * 4);
    default: return 0;
    }
}

// ---------------------------------------------------------------- 3: get pixel as RGB

uint32_t IndexRgb(const Desc& d, uint32_t index) {
    // A palette with no entries is treated like no palette at all.
    const CPalette* palette = d.GetPalette();
    if (palette && palette->GetCount() > 0) return palette->GetRGB(int(index));
    const uint32_t c = index & 0xFF;  // no palette: a grey ramp
    return (c << 16) | (c << 8) | c;
}
uint32_t GetIndexed(const Desc& d, int x, int y) { return IndexRgb(d, NativeAt(d, x, y)); }
uint32_t Get15(const Desc& d, int x, int y) { return pix::Unpack555(pix::Read16(Addr(d, x, y))); }
uint32_t Get16(const Desc& d, int x, int y) { return pix::Unpack565(pix::Read16(Addr(d, x, y))); }
uint32_t Get24(const Desc& d, int x, int y) { return pix::Read24(Addr(d, x, y)); }
// Reads three of the four bytes, so the top byte of a 32-bit pixel never shows up in the RGB
// result.
uint32_t Get32(const Desc& d, int x, int y) { return pix::Read24(Addr(d, x, y)); }

// ---------------------------------------------------------------- 2: horizontal fill (RGB)

void HFill(Desc& d, int x1, int x2, int y, uint32_t rgb) {
    if (x1 > x2) std::swap(x1, x2);
    // A span wholly outside the clip has to leave here, because limiting its ends afterwards would
    // put them in reverse order. The 8-bit case below takes its byte count straight from x2 - x1 +
    // 1 and relies on ordered ends.
    if (y < d.GetClipTop() || y > d.GetClipBottom() || x2 < d.GetClipLeft() || x1 > d.GetClipRight()) return;
    x1 = std::max(x1, d.GetClipLeft());
    x2 = std::min(x2, d.GetClipRight());
    const uint32_t v = d.ToNative(rgb);
    uint8_t* row = d.GetRowAddress(y);
    switch (d.GetDepth()) {
    // Single pixels are set until both ends sit on byte borders, then whole bytes are filled. For
    // 3..20 the pixels 3-7 and 20-16 go singly and 8..15 is one byte. The x1 <= x2 tests stop
    // short spans that are used up by the single steps.
    case 1:
        while (x1 <= x2 && (x1 & 7)) PutPixel1(d, x1++, y, v);
        while (x1 <= x2 && ((x2 + 1) & 7)) PutPixel1(d, x2--, y, v);
        if (x1 <= x2) std::memset(row + (x1 >> 3), v ? 0xFF : 0x00, size_t((x2 - x1 + 1) >> 3));
        break;
    // At most one odd pixel at each end goes singly. For 3..8 these are 3 and 8, leaving 4..7 as
    // two bytes. Multiplying by 17 repeats the index in both halves, so 5 becomes 0x55.
    case 4:
        if (x1 <= x2 && (x1 & 1)) PutPixel4(d, x1++, y, v);
        if (x1 <= x2 && !(x2 & 1)) PutPixel4(d, x2--, y, v);
        if (x1 <= x2) std::memset(row + (x1 >> 1), int((v & 0x0F) * 17), size_t((x2 - x1 + 1) >> 1));
        break;
    case 8: std::memset(row + x1, int(v & 0xFF), size_t(x2 - x1 + 1)); break;
    case 15:
    case 16:
        for (int x = x1; x <= x2; ++x) pix::Write16(row + x * 2, v);
        break;
    case 24:
        for (int x = x1; x <= x2; ++x) pix::Write24(row + x * 3, v);
        break;
    case 32:
        for (int x = x1; x <= x2; ++x) pix::Write32(row + x * 4, v);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- 4, 5, 6: single pixels

template <int BPP>
void CopyPixel(const uint8_t* s, uint8_t* d) {
    std::memcpy(d, s, BPP);
}
template <bool G6>
void BlendPixel16(const uint8_t* s, uint8_t* d, int a) {
    pix::Write16(d, Blend16<G6>(pix::Read16(s), pix::Read16(d), a));
}
// Gives the inline mixer a plain function for the table; it serves both 24 and 32 bits because
// only the three colour bytes are mixed.
void BlendPixelBytes(const uint8_t* s, uint8_t* d, int a) { BlendBytes(s, d, a); }
template <int BPP>
void MaskPixel(const uint8_t* s, uint8_t* d, uint8_t m) {
    // The mask is a switch here, not a weight: any nonzero value copies the pixel whole.
    if (m) std::memcpy(d, s, BPP);
}

// ---------------------------------------------------------------- 7: copy area with constant alpha

template <int BPP>
void AlphaCopyN(const Desc& src, const CopySpan& sp, int alpha, Desc& dst) {
    // The mixing function comes from the source's table, which fits the destination too because
    // AlphaCopy has matched the formats. The span is already clipped, so both pointers can simply
    // step along the row.
    auto blend = src.GetPrimitives().blendPixel;
    for (int row = 0; row < sp.h; ++row) {
        const uint8_t* s = Addr(src, sp.x, sp.y + row);
        uint8_t* d = Addr(dst, sp.dx, sp.dy + row);
        for (int i = 0; i < sp.w; ++i, s += BPP, d += BPP) blend(s, d, alpha);
    }
}

// Depth-independent: through RGB values, each of the four bytes mixed.
void AlphaCopyGeneric(const Desc& src, const CopySpan& sp, int alpha, Desc& dst) {
    for (int row = 0; row < sp.h; ++row)
        for (int i = 0; i < sp.w; ++i) {
            // Indexed depths come through here: a weighted mean of two palette indices would be no
            // colour, so both pixels are read as RGB, mixed, and turned back into an index of the
            // destination.
            const uint32_t s = src.GetPrimitives().getPixel(src, sp.x + i, sp.y + row);
            const uint32_t d = dst.GetPrimitives().getPixel(dst, sp.dx + i, sp.dy + row);
            // Equal colours are left alone, which saves the palette search and keeps the stored
            // index even if another entry has the same colour.
            if (s == d || alpha == 0) continue;
            uint32_t out = s;
            if (alpha != 255) {
                out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // With alpha 64, a source byte of 200 over 100 gives (200 * 64 + 100 * 191) /
                    // 255 = 125.
                    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                    out |= ((sc * uint32_t(alpha) + dc * uint32_t(255 - alpha)) / 255) << shift;
                }
            }
            dst.GetPrimitives().putPixel(dst, sp.dx + i, sp.dy + row, dst.ToNative(out));
        }
}

// ---------------------------------------------------------------- 8: blend through an 8-bit mask

inline int MaskAt(const Desc& mask, int x, int y) {
    // Outside the mask, or without mask pixels, the weight is 0, so a mask smaller than the source
    // trims the copy instead of being read past its end. The mask must have one byte per pixel,
    // since x is used as a byte index.
    if (x < 0 || y < 0 || x >= mask.GetWidth() || y >= mask.GetHeight() || !mask.GetPixels()) return 0;
    return mask.GetRowAddress(y)[x];
}

template <int Depth>
void MaskBlendN(const Desc& src, const CopySpan& sp, const Desc& mask, int e, Desc& dst) {
    // Two bytes per pixel cover both 15 and 16 bits. The rest of the template relies on source and
    // destination sharing this layout.
    constexpr int BPP = Depth == 8 ? 1 : Depth <= 16 ? 2 : Depth == 24 ? 3 : 4;
    for (int row = 0; row < sp.h; ++row) {
        const uint8_t* s = Addr(src, sp.x, sp.y + row);
        uint8_t* d = Addr(dst, sp.dx, sp.dy + row);
        for (int i = 0; i < sp.w; ++i, s += BPP, d += BPP) {
            // The mask is looked up at source coordinates, so it stays fixed to the picture
            // wherever that is drawn. Strength scales it: 128 with a mask value of 200 gives f =
            // 25600 / 255 = 100.
            const int f = e * MaskAt(mask, sp.x + i, sp.y + row) / 255;
            if (f == 0) continue;
            // Full weight copies every byte of the pixel, including the fourth one at 32 bits;
            // partial weights below leave that byte of the destination as it was.
            if (f == 255) {
                std::memcpy(d, s, BPP);
                continue;
            }
            const int nf = 255 - f;
            // The stored bytes themselves are mixed, without a palette lookup.
            if constexpr (Depth == 8) {
                d[0] = uint8_t((nf * d[0] + f * s[0]) / 255);
            } else if constexpr (Depth == 15 || Depth == 16) {
                // The fields are widened to RGB bytes, mixed and packed again, so rounding happens
                // on 8-bit channels, unlike in Blend16, which mixes at the stored width.
                const uint32_t sv = pix::Read16(s), dv = pix::Read16(d);
                const uint32_t srgb = Depth == 16 ? pix::Unpack565(sv) : pix::Unpack555(sv);
                const uint32_t drgb = Depth == 16 ? pix::Unpack565(dv) : pix::Unpack555(dv);
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int sc = (srgb >> shift) & 0xFF, dc = (drgb >> shift) & 0xFF;
                    out |= uint32_t((nf * dc + f * sc) / 255) << shift;
                }
                pix::Write16(d, Depth == 16 ? pix::Pack565(out) : pix::Pack555(out));
            } else {
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((nf * d[c] + f * s[c]) / 255);
            }
        }
    }
}

// ---------------------------------------------------------------- 9: scaled blend through a mask

template <int Depth>
void ScaledMaskBlendN(const Desc& src, int x, int y, int w, int h, const Desc& mask, int strength, Desc& dst) {
    constexpr int BPP = Depth <= 16 ? 2 : Depth == 24 ? 3 : 4;
    // The mask is sampled at the same source coordinates as the picture, so the two must be equal
    // in size. The source's own clip is not consulted: the whole picture is scaled to w by h.
    if (mask.GetDepth() != 8 || mask.GetWidth() != src.GetWidth() || mask.GetHeight() != src.GetHeight()) return;
    if (w <= 0 || h <= 0 || src.GetWidth() <= 0 || src.GetHeight() <= 0) return;
    // 16.16 steps through the source per destination pixel.
    const int64_t stepX = (int64_t(src.GetWidth()) << 16) / w;
    // Steps are rounded down and 64 bits wide, because shifting a large size by 16 would overflow
    // an int. Scaling 3 columns to 10 gives a step of 19660, so output columns 0-3 show source
    // column 0, 4-6 show 1 and 7-9 show 2.
    const int64_t stepY = (int64_t(src.GetHeight()) << 16) / h;
    // Only the part inside the destination clip is visited.
    const int j0 = std::max(0, dst.GetClipTop() - y), j1 = std::min(h, dst.GetClipBottom() - y + 1);
    // The limits are offsets from the unclipped corner, with the end excluded. At x = -5 and a
    // clip starting at 0 the loop begins with i = 5, so clipping hides columns without shifting
    // the picture.
    const int i0 = std::max(0, dst.GetClipLeft() - x), i1 = std::min(w, dst.GetClipRight() - x + 1);
    for (int j = j0; j < j1; ++j) {
        const int ty = y + j;
        const int sy = std::min(int((j * stepY) >> 16), src.GetHeight() - 1);
        for (int i = i0; i < i1; ++i) {
            const int tx = x + i;
            const int sx = std::min(int((i * stepX) >> 16), src.GetWidth() - 1);
            // Masks for this primitive hold 0..32.
            const int a = std::min(strength * MaskAt(mask, sx, sy) / 255, 32);
            if (a == 0) continue;
            const uint8_t* s = Addr(src, sx, sy);
            uint8_t* d = Addr(dst, tx, ty);
            // The three five-bit fields are mixed in place at shifts 0, 5 and 10. With a = 16, a
            // field of 30 over 10 becomes (10 * 16 + 30 * 16) / 32 = 20.
            if constexpr (Depth == 15) {
                const uint32_t sv = pix::Read16(s), dv = pix::Read16(d);
                int out = 0;
                for (int shift = 0; shift <= 10; shift += 5) {
                    const int sc = (sv >> shift) & 31, dc = (dv >> shift) & 31;
                    out |= ((dc * (32 - a) + sc * a) / 32) << shift;
                }
                pix::Write16(d, uint32_t(out));
            } else {
                // Mix32 amounts to (a * s + (32 - a) * d) / 32: a = 8 with 200 over 100 gives 4000
                // >> 5 = 125. The fourth byte of a 32-bit pixel is not written.
                for (int c = 0; c < 3; ++c) d[c] = Mix32(s[c], d[c], a);
                (void)BPP;
            }
        }
    }
}

// ---------------------------------------------------------------- 10: keyed copy with constant alpha

template <int Depth>
void KeyAlphaCopyN(const Desc& src, const CopySpan& sp, uint32_t key, int alpha, Desc& dst) {
    // The alpha scale depends on the depth: 15 and 16 bits take 0..255 and use the value as given,
    // so the caller must keep it in range, while 24 and 32 bits take 0..32 and limit it here.
    constexpr int BPP = Depth <= 16 ? 2 : Depth == 24 ? 3 : 4;
    for (int row = 0; row < sp.h; ++row) {
        const uint8_t* s = Addr(src, sp.x, sp.y + row);
        uint8_t* d = Addr(dst, sp.dx, sp.dy + row);
        for (int i = 0; i < sp.w; ++i, s += BPP, d += BPP) {
            if constexpr (Depth == 15 || Depth == 16) {
                const uint32_t v = pix::Read16(s);
                // The key is compared with the stored source pixel, so it has to be in native form
                // already.
                if (v == (key & 0xFFFF)) continue;
                if (alpha == 255) pix::Write16(d, v);
                else pix::Write16(d, Blend16<Depth == 16>(v, pix::Read16(d), alpha));
            } else {
                // Alpha on a scale of 32 here.
                if (ReadNative<BPP>(s) == key) continue;
                // Values above 32 count as 32, which makes the colour bytes a plain copy of the
                // source. At 32 bits the key test above compares all four bytes, so a pixel whose
                // top byte differs from the key's is still drawn.
                const int a = std::clamp(alpha, 0, 32);
                for (int c = 0; c < 3; ++c) d[c] = Mix32(s[c], d[c], a);
            }
        }
    }
}

// ---------------------------------------------------------------- 11: blended fill

template <bool G6>
void FillBlend16(Desc& self, int x, int y, int w, int h, uint32_t native, int alpha) {
    // The colour arrives in native form, converted once by FillBlend, and the rectangle is already
    // clipped and not empty.
    for (int row = y; row < y + h; ++row) {
        uint8_t* d = Addr(self, x, row);
        for (int i = 0; i < w; ++i, d += 2) pix::Write16(d, Blend16<G6>(native, pix::Read16(d), alpha));
    }
}

// ---------------------------------------------------------------- 12, 13: rows

template <int BPP>
void CopyRowN(const uint8_t* s, int sx, uint8_t* d, int dx, int w) {
    // The two ranges may overlap when a surface is copied onto itself, which memmove allows and
    // memcpy does not.
    std::memmove(d + ptrdiff_t(dx) * BPP, s + ptrdiff_t(sx) * BPP, size_t(w) * BPP);
}

inline int Nibble(const uint8_t* row, int x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }
inline void SetNibble(uint8_t* row, int x, int v) {
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
}

void CopyRow4(const uint8_t* s, int sx, uint8_t* d, int dx, int w) {
    if (w <= 0) return;
    // With equal parity, one odd leading pixel brings both sides to a byte border. For sx = 3, dx
    // = 5, w = 6, pixel 3 goes singly to 5, two bytes carry 4..7 to 6..9, and pixel 8 goes singly
    // to 10.
    if ((sx & 1) == (dx & 1)) {
        // Same nibble alignment: the odd ends singly, whole bytes between.
        if (sx & 1) {
            SetNibble(d, dx++, Nibble(s, sx++));
            --w;
        }
        const int bytes = w >> 1;
        std::memmove(d + (dx >> 1), s + (sx >> 1), size_t(bytes));
        if (w & 1) SetNibble(d, dx + w - 1, Nibble(s, sx + w - 1));
        return;
    }
    // With different parity each pixel changes halves on the way, so no whole byte can be moved.
    for (int i = 0; i < w; ++i) SetNibble(d, dx + i, Nibble(s, sx + i));
}

inline int Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(uint8_t* row, int x, int v) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (v) row[x >> 3] |= bit; else row[x >> 3] &= uint8_t(~bit);
}

void CopyRow1(const uint8_t* s, int sx, uint8_t* d, int dx, int w) {
    if (w <= 0) return;
    // Sending up to 8 pixels down this path means that the code below always has a span reaching
    // past the first byte, so its first mask needs no right-hand limit.
    if (w <= 8 || (sx & 7) != (dx & 7)) {
        // Short rows, and rows whose bit positions differ, go bit by bit.
        for (int i = 0; i < w; ++i) SetBit(d, dx + i, Bit(s, sx + i));
        return;
    }
    // Same bit position: masked first and last bytes, whole bytes between.
    const int first = sx & 7;
    int i = 0;
    if (first) {
        const int n = 8 - first;
        // For first = 3 and w = 20 this mask is 0x1F and takes 5 pixels; one whole byte takes 8
        // more, and the last 7 use 0xFF00 >> 7, cut to 0xFE. Bits outside the masks keep the
        // destination's pixels.
        const uint8_t m = uint8_t(0xFF >> first);
        d[dx >> 3] = uint8_t((d[dx >> 3] & ~m) | (s[sx >> 3] & m));
        i = n;
    }
    const int whole = (w - i) >> 3;
    std::memmove(d + ((dx + i) >> 3), s + ((sx + i) >> 3), size_t(whole));
    i += whole * 8;
    if (i < w) {
        const int n = w - i;
        const uint8_t m = uint8_t(0xFF00 >> n);
        d[(dx + i) >> 3] = uint8_t((d[(dx + i) >> 3] & ~m) | (s[(sx + i) >> 3] & m));
    }
}

template <int BPP>
void CopyRowKeyedN(const uint8_t* s, int sx, uint8_t* d, int dx, int w, uint32_t key) {
    s += ptrdiff_t(sx) * BPP;
    d += ptrdiff_t(dx) * BPP;
    // A three-byte pixel is read without a fourth byte, so a key with anything in its top byte
    // could never match unless that byte is cut off.
    const uint32_t k = BPP == 3 ? (key & 0xFFFFFF) : key;
    for (int i = 0; i < w; ++i, s += BPP, d += BPP) {
        const uint32_t v = ReadNative<BPP>(s);
        if (v != k) WriteNative<BPP>(d, v);
    }
}

void CopyRowKeyed4(const uint8_t* s, int sx, uint8_t* d, int dx, int w, uint32_t key) {
    // Works pixel by pixel, since a byte may hold one key pixel and one that must be drawn.
    for (int i = 0; i < w; ++i) {
        const int v = Nibble(s, sx + i);
        if (uint32_t(v) != (key & 0x0F)) SetNibble(d, dx + i, v);
    }
}

// ---------------------------------------------------------------- the tables

Desc::Primitives TableFor(int depth) {
    // Not every depth fills every entry, so the drawing methods test an entry before calling it,
    // and an operation a depth lacks draws nothing. A new entry needs the same test at its caller.
    // The generic alpha copy is set first and replaced for depths of 15 and up.
    Desc::Primitives t;
    t.alphaCopy = AlphaCopyGeneric;
    switch (depth) {
    case 1:
        t.putPixel = PutPixel1; t.hFill = HFill; t.getPixel = GetIndexed; t.copyRow = CopyRow1;
        break;
    case 4:
        t.putPixel = PutPixel4; t.hFill = HFill; t.getPixel = GetIndexed; t.copyRow = CopyRow4;
        t.copyRowKeyed = CopyRowKeyed4;
        break;
    case 8:
        // The generic alpha copy stays in place here because the bytes may be palette indices.
        // There is no blendPixel entry either.
        t.putPixel = PutPixelN<1>; t.hFill = HFill; t.getPixel = GetIndexed; t.copyRow = CopyRowN<1>;
        t.copyPixel = CopyPixel<1>; t.maskPixel = MaskPixel<1>; t.maskBlend = MaskBlendN<8>;
        t.copyRowKeyed = CopyRowKeyedN<1>;
        break;
    case 15:
    // Both layouts take two bytes, so plain moves are shared, while anything that mixes channels
    // picks the version for five or six green bits. Scaled mask blending is set for 15 bits only.
    case 16:
        t.putPixel = PutPixelN<2>; t.hFill = HFill; t.getPixel = depth == 15 ? Get15 : Get16;
        t.copyRow = CopyRowN<2>; t.copyPixel = CopyPixel<2>;
        t.blendPixel = depth == 15 ? BlendPixel16<false> : BlendPixel16<true>;
        t.maskPixel = MaskPixel<2>; t.alphaCopy = AlphaCopyN<2>;
        t.maskBlend = depth == 15 ? MaskBlendN<15> : MaskBlendN<16>;
        if (depth == 15) t.scaledMaskBlend = ScaledMaskBlendN<15>;
        t.keyAlphaCopy = depth == 15 ? KeyAlphaCopyN<15> : KeyAlphaCopyN<16>;
        t.fillBlend = depth == 15 ? FillBlend16<false> : FillBlend16<true>;
        t.copyRowKeyed = CopyRowKeyedN<2>;
        break;
    case 24:
    // These depths differ in pixel step but share the mixing of three colour bytes. They set no
    // fillBlend entry, so FillBlend has no effect on them.
    case 32:
        if (depth == 24) {
            t.putPixel = PutPixelN<3>; t.getPixel = Get24; t.copyRow = CopyRowN<3>; t.copyPixel = CopyPixel<3>;
            t.maskPixel = MaskPixel<3>; t.alphaCopy = AlphaCopyN<3>; t.maskBlend = MaskBlendN<24>;
            t.scaledMaskBlend = ScaledMaskBlendN<24>; t.keyAlphaCopy = KeyAlphaCopyN<24>;
            t.copyRowKeyed = CopyRowKeyedN<3>;
        } else {
            t.putPixel = PutPixelN<4>; t.getPixel = Get32; t.copyRow = CopyRowN<4>; t.copyPixel = CopyPixel<4>;
            t.maskPixel = MaskPixel<4>; t.alphaCopy = AlphaCopyN<4>; t.maskBlend = MaskBlendN<32>;
            t.scaledMaskBlend = ScaledMaskBlendN<32>; t.keyAlphaCopy = KeyAlphaCopyN<32>;
            t.copyRowKeyed = CopyRowKeyedN<4>;
        }
        t.hFill = HFill;
        t.blendPixel = BlendPixelBytes;
        break;
    default:
        break;
    }
    return t;
}

int FormatForImageDepth(int depth) {
    switch (depth) {
    case 15: return RGB555;
    case 16: return RGB565;
    case 8: return Indexed8;
    case 1: return Indexed1;
    case 2: return Indexed2;
    case 4: return Indexed4;
    case 24: return RGB24;
    case 32: return XRGB32;
    default: return None;
    }
}

}  // namespace

// ------------------------------------------------------------------ construction

CContextDescriptor::CContextDescriptor() = default;

// Depth and table are derived again from the copied format rather than taken over.
CContextDescriptor::CContextDescriptor(const CContextDescriptor& other)
    : CImageData(other),
      hidden_(other.hidden_),
      depth_(DepthOfFormat(format_)),
      clipLeft_(other.clipLeft_),
      clipTop_(other.clipTop_),
      clipRight_(other.clipRight_),
      clipBottom_(other.clipBottom_) {
    BuildTable();
    // Passing the copied values through SetClip limits them to this object's own bounds and size.
    SetClip(clipLeft_, clipTop_, clipRight_, clipBottom_);
}

namespace {
// Bytes from the start of a row to column x. A 15-bit pixel still takes two
// bytes, so the depth alone does not give the step.
intptr_t RowOffset(int x, int format) {
    const int bits = pixfmt::Depth(format);
    // Below 8 bits the result is the byte that holds the column: column 16 at 1 bit gives 2,
    // column 5 at 4 bits also gives 2. Column 10 at 15 bits gives 20.
    return bits < 8 ? intptr_t(x) * bits / 8 : intptr_t(x) * pixfmt::BytesPerPixel(format);
}
}  // namespace

// Builds a view of the page that uses the page's clip and puts (0, 0) at its origin. It points
// into the page's memory, so it must not be used once that memory is gone.
CContextDescriptor::CContextDescriptor(const CGfxPage& page, const CPalette* palette) {
    const int format = FromDepth(page.GetDepth());
    CImageData::Attach(page.GetWidth(), page.GetHeight(), page.GetPitch(), format, page.GetPixels());
    // Whatever is drawn through the descriptor lands inside the page's clip.
    page.Touch(page.GetClipLeft(), page.GetClipTop(), page.GetClipRight(), page.GetClipBottom());
    // Has to run before the lines below, because it resets the clip to the full size and hidden_
    // to false.
    SetUp();
    if (palette && page.GetDepth() <= 8) palette_ = std::make_unique<CPalette>(*palette);
    clipLeft_ = page.GetClipLeft();
    clipTop_ = page.GetClipTop();
    clipRight_ = page.GetClipRight();
    clipBottom_ = page.GetClipBottom();
    hidden_ = pixels_ == nullptr;
    const int ox = page.OriginX, oy = page.OriginY;
    if (hidden_ || (ox == 0 && oy == 0)) return;
    // The page seen from its origin: descriptor (0, 0) is page (ox, oy).
    if (ox + page.GetWidth() < clipLeft_ || oy + page.GetHeight() < clipTop_ || ox > clipRight_ ||
        oy > clipBottom_) {
        hidden_ = true;
        return;
    }
    // For a page 100 wide with its origin at 10, the clip 0..99 becomes -10..89 and is then cut to
    // 0..89, matching the new width of 90.
    clipLeft_ -= ox;
    clipRight_ -= ox;
    clipTop_ -= oy;
    clipBottom_ -= oy;
    // A negative origin does not widen the view: at -10 the width stays 100 and the clip becomes
    // 10..99.
    width_ = std::min(page.GetWidth(), page.GetWidth() - ox);
    height_ = std::min(page.GetHeight(), page.GetHeight() - oy);
    clipLeft_ = std::max(clipLeft_, 0);
    clipTop_ = std::max(clipTop_, 0);
    clipRight_ = std::min(clipRight_, width_ - 1);
    clipBottom_ = std::min(clipBottom_, height_ - 1);
    // The shift can leave nothing to draw; the descriptor is then hidden before its pixel pointer
    // is moved.
    if (clipLeft_ > clipRight_ || clipTop_ > clipBottom_) {
        hidden_ = true;
        return;
    }
    // With an origin of -10 the columns 0..9 lie in front of the page, so 10 becomes the lowest
    // column that SetClip and the direct pixel methods accept. The address below is computed on
    // integers because pointer arithmetic outside an array is undefined.
    boundLeft_ = std::max(0, -ox);
    boundTop_ = std::max(0, -oy);
    // Points at page (ox, oy), which may lie in front of the page; only the
    // clip (and the bounds for direct access) is ever touched.
    pixels_ = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(page.GetPixels()) +
                                         intptr_t(oy) * page.GetPitch() + RowOffset(ox, format));
}

CContextDescriptor::CContextDescriptor(const CImage& image, const CPalette* palette)
    : CContextDescriptor(image, 0, 0, image.GetWidth(), image.GetHeight(), palette) {}

// Makes a view of part of an image. Rows keep the image's full row size as their pitch, so
// stepping down a row stays right for a narrower part.
CContextDescriptor::CContextDescriptor(const CImage& image, int x, int y, int width, int height,
                                       const CPalette* palette) {
    const int format = FormatForImageDepth(image.GetDepth());
    // The corner is limited first because the size limits depend on it: in an image 100 wide, x =
    // 80 with width 50 leaves 20. A corner at the far edge gives size 0, and the view is hidden.
    x = std::clamp(x, 0, image.GetWidth());
    y = std::clamp(y, 0, image.GetHeight());
    width = std::clamp(width, 0, image.GetWidth() - x);
    height = std::clamp(height, 0, image.GetHeight() - y);
    // The image comes in as const, yet the view can write, so drawing through it changes the
    // image's own pixels.
    uint8_t* base = const_cast<uint8_t*>(image.GetData());
    uint8_t* start = base ? base + ptrdiff_t(y) * image.GetRowSize() + RowOffset(x, format) : nullptr;
    CImageData::Attach(width, height, image.GetRowSize(), format, start);
    SetUp();
    if (palette && depth_ <= 8) palette_ = std::make_unique<CPalette>(*palette);
    // Kept as an RGB value; KeyCopy turns it into native form for the format in use at that time.
    colorKey_ = image.GetColorKey(palette);
    hidden_ = pixels_ == nullptr || width_ == 0 || height_ == 0;
}

CContextDescriptor::~CContextDescriptor() = default;

// Brings everything that depends on format and size back to its starting state: full clip, no
// lower bounds, visible. Palette and colour key are left alone. A caller that wants a narrower
// clip must set it afterwards.
void CContextDescriptor::SetUp() {
    depth_ = DepthOfFormat(format_);
    clipLeft_ = clipTop_ = 0;
    clipRight_ = width_ - 1;
    clipBottom_ = height_ - 1;
    boundLeft_ = boundTop_ = 0;
    hidden_ = false;
    BuildTable();
}

void CContextDescriptor::BuildTable() { table_ = TableFor(depth_); }

bool CContextDescriptor::ConvertSelfTo(int format, int pitch, bool useKey, uint32_t key, int x, int y, int width,
                                       int height) {
    // A failed conversion leaves depth and table untouched. After a successful one both must
    // follow the new format, or the primitives would step through rows with the wrong pixel size.
    // The clip is kept, unlike in Attach and Create.
    if (!CImageData::ConvertSelfTo(format, pitch, useKey, key, x, y, width, height)) return false;
    depth_ = DepthOfFormat(format_);
    BuildTable();
    DebugLog("Converted to %d (%x)", depth_, unsigned(reinterpret_cast<uintptr_t>(this)));
    return true;
}

void CContextDescriptor::Attach(int width, int height, int pitch, int format, uint8_t* memory) {
    CImageData::Attach(width, height, pitch, format, memory);
    SetUp();
}

bool CContextDescriptor::Create(int width, int height, int format, int pitch) {
    // On failure the clip, depth and table are not reset.
    if (!CImageData::Create(width, height, format, pitch)) return false;
    SetUp();
    return true;
}

// All four edges are inclusive and may come in either order.
void CContextDescriptor::SetClip(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The lower limit is the bound and not 0, because with a negative page origin the first
    // columns and rows have no memory behind them.
    clipLeft_ = std::max(left, boundLeft_);
    clipTop_ = std::max(top, boundTop_);
    clipRight_ = std::min(right, width_ - 1);
    clipBottom_ = std::min(bottom, height_ - 1);
}

// ------------------------------------------------------------------ single pixels

uint32_t CContextDescriptor::ToNative(uint32_t rgb) const {
    // Indexed depths look the colour up in this descriptor's palette, and without one each colour
    // becomes index 0. At 32 bits the top byte passes through unchanged.
    switch (depth_) {
    case 1:
    case 4:
    case 8: return palette_ ? uint32_t(palette_->FindColor(rgb)) : 0;
    case 15: return pix::Pack555(rgb);
    case 16: return pix::Pack565(rgb);
    case 24: return rgb & 0xFFFFFF;
    case 32: return rgb;
    default: return 0;
    }
}

// Takes a stored value such as a palette index, not RGB, and ignores both the clip and hidden_.
// Only the memory bounds are checked.
void CContextDescriptor::PutDirectPixel(int x, int y, uint32_t value) {
    if (!pixels_ || x < boundLeft_ || y < boundTop_ || x >= width_ || y >= height_) return;
    if (!table_.putPixel) {
        DebugLog("CContextDescriptor::PutDirectPixel unsupported depth %d\n", depth_);
        return;
    }
    table_.putPixel(*this, x, y, value);
}

uint32_t CContextDescriptor::GetDirectPixel(int x, int y) const {
    if (!pixels_ || x < boundLeft_ || y < boundTop_ || x >= width_ || y >= height_) return 0;
    // The entry is tested just to learn whether the depth is supported. It isn't called, since it
    // would return RGB where the stored value is wanted.
    if (!table_.getPixel) {
        DebugLog("CContextDescriptor::GetDirectPixel unsupported depth %d\n", depth_);
        return 0;
    }
    return NativeAt(*this, x, y);
}

void CContextDescriptor::PutPixel(int x, int y, uint32_t rgb) {
    if (!pixels_ || hidden_ || x < clipLeft_ || x > clipRight_ || y < clipTop_ || y > clipBottom_) return;
    if (table_.putPixel) table_.putPixel(*this, x, y, ToNative(rgb));
}

// Returns RGB. A pixel outside the clip gives 0, which can't be told apart from black.
uint32_t CContextDescriptor::GetPixel(int x, int y) const {
    if (!pixels_ || hidden_ || x < clipLeft_ || x > clipRight_ || y < clipTop_ || y > clipBottom_) return 0;
    return table_.getPixel ? table_.getPixel(*this, x, y) : 0;
}

// Both ends are included and may be in either order; HFill sorts and clips them.
void CContextDescriptor::HLine(int x1, int x2, int y, uint32_t rgb) {
    if (!pixels_ || hidden_ || !table_.hFill) return;
    table_.hFill(*this, x1, x2, y, rgb);
}

// Draws both end points. Each pixel passes through PutPixel, which applies the clip, so a line may
// start or end outside it and keep its slope.
void CContextDescriptor::Line(int x1, int y1, int x2, int y2, uint32_t rgb) {
    if (!pixels_ || hidden_) return;
    if (x1 == x2 && y1 == y2) {
        PutPixel(x1, y1, rgb);
        return;
    }
    if (y1 == y2) {
        if (x1 > x2) std::swap(x1, x2);
        for (int x = x1; x <= x2; ++x) PutPixel(x, y1, rgb);
        return;
    }
    if (x1 == x2) {
        const int step = y2 > y1 ? 1 : -1;
        // The end test comes after drawing, so y2 is included in both directions.
        for (int y = y1;; y += step) {
            PutPixel(x1, y, rgb);
            if (y == y2) break;
        }
        return;
    }
    // The longer axis moves at every step and the shorter one when the summed error reaches the
    // longer length. From (0,0) to (4,2) this draws (0,0), (1,0), (2,1), (3,1), (4,2). Equal
    // lengths take the second branch and move both axes each time.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int x = x1, y = y1, error = 0;
    if (dy < dx) {
        for (int i = 0; i <= dx; ++i) {
            PutPixel(x, y, rgb);
            error += dy;
            x += sx;
            if (error >= dx) {
                y += sy;
                error -= dx;
            }
        }
    } else {
        for (int i = 0; i <= dy; ++i) {
            PutPixel(x, y, rgb);
            error += dx;
            y += sy;
            if (error >= dy) {
                x += sx;
                error -= dy;
            }
        }
    }
}

// ------------------------------------------------------------------ two surfaces

bool CContextDescriptor::Clip(int& x, int& y, int& w, int& h, int& dx, int& dy, const CContextDescriptor& dest) const {
    // Source first: the destination position moves along.
    if (x < clipLeft_) { w -= clipLeft_ - x; dx += clipLeft_ - x; x = clipLeft_; }
    // The shift is computed from the old y, so y itself must be assigned last. With the clip at 0,
    // y = -5, h = 20, dy = 10 becomes y = 0, h = 15, dy = 15.
    if (y < clipTop_) { h -= clipTop_ - y; dy += clipTop_ - y; y = clipTop_; }
    if (x + w - 1 > clipRight_) w = clipRight_ - x + 1;
    if (y + h - 1 > clipBottom_) h = clipBottom_ - y + 1;
    if (w <= 0 || h <= 0) return false;
    // Then the destination: the source position moves along.
    if (dx < dest.clipLeft_) { w -= dest.clipLeft_ - dx; x += dest.clipLeft_ - dx; dx = dest.clipLeft_; }
    // Moving the source by the amount the size shrinks leaves its far edge in place, so the result
    // still lies within the source clip.
    if (dy < dest.clipTop_) { h -= dest.clipTop_ - dy; y += dest.clipTop_ - dy; dy = dest.clipTop_; }
    if (dx + w - 1 > dest.clipRight_) w = dest.clipRight_ - dx + 1;
    if (dy + h - 1 > dest.clipBottom_) h = dest.clipBottom_ - dy + 1;
    return w > 0 && h > 0;
}

// Converts the source itself, not a temporary copy, so it keeps the destination's format and later
// copies to the same format skip this work. False means that the caller must not draw.
bool CContextDescriptor::MatchFormat(CContextDescriptor& dest, bool logCopy) {
    if (format_ == dest.format_) return true;
    if (&dest == this) return false;
    if (logCopy) DebugLog("CContextDescriptor::CopyArea  Format not matching  (%d != %d)", format_, dest.format_);
    if (!ConvertSelfTo(dest.format_)) return false;
    if (logCopy)
        DebugLog("CopyArea - %x (%d,%d) Converted To %d!", unsigned(reinterpret_cast<uintptr_t>(this)), width_,
                 height_, depth_);
    return true;
}

void CContextDescriptor::CopyArea(int x, int y, int width, int height, int destX, int destY,
                                  CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_) return;
    // The table is tested after the match because a conversion installs a new one.
    if (!MatchFormat(dest, true) || !table_.copyRow) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    // Overlapping copies within one surface go bottom-up when moving down.
    const bool backwards = &dest == this && destY > y;
    // Moving rows 0..9 to 5..14 from the top would overwrite row 5 before it was read; from the
    // bottom, row 9 goes to 14 first. Sideways overlap within a row is handled by memmove at
    // depths of 8 and up.
    for (int i = 0; i < height; ++i) {
        const int row = backwards ? height - 1 - i : i;
        table_.copyRow(GetRowAddress(y + row), x, dest.GetRowAddress(destY + row), destX, width);
    }
}

void CContextDescriptor::AlphaCopy(int x, int y, int width, int height, int destX, int destY, int alpha,
                                   CContextDescriptor& dest) {
    // Zero draws nothing and 255 or more is a plain copy, so the primitive is called with 1..254
    // only.
    if (alpha <= 0) return;
    if (alpha >= 255) {
        CopyArea(x, y, width, height, destX, destY, dest);
        return;
    }
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_) return;
    // The destination's getPixel is tested too, because the generic version reads the destination
    // through it without a check of its own.
    if (!MatchFormat(dest, false) || !table_.alphaCopy || !dest.table_.getPixel) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    table_.alphaCopy(*this, CopySpan{x, y, width, height, destX, destY}, alpha, dest);
}

void CContextDescriptor::KeyCopy(int x, int y, int width, int height, int destX, int destY,
                                 CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_) return;
    if (!MatchFormat(dest, false) || !table_.copyRowKeyed) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    // Converted after the match, so the key is in the same format as the pixels it is compared
    // with.
    const uint32_t key = ToNative(colorKey_);
    for (int row = 0; row < height; ++row)
        table_.copyRowKeyed(GetRowAddress(y + row), x, dest.GetRowAddress(destY + row), destX, width, key);
}

// Uses the key passed in, not the stored colour key. Alpha goes on as given, on the scale the
// depth's primitive expects: 0..255 for 15 and 16 bits, 0..32 for 24 and 32.
void CContextDescriptor::KeyAlphaCopy(int x, int y, int width, int height, int destX, int destY, uint32_t keyRgb,
                                      int alpha, CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_) return;
    if (!MatchFormat(dest, false) || !table_.keyAlphaCopy) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    table_.keyAlphaCopy(*this, CopySpan{x, y, width, height, destX, destY}, ToNative(keyRgb), alpha, dest);
}

void CContextDescriptor::MaskCopy(int x, int y, int width, int height, int destX, int destY,
                                  const CContextDescriptor& mask, CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_ || mask.depth_ != 8) return;
    if (!MatchFormat(dest, false) || !table_.maskPixel) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    const int bpp = GetBytesPerPixel();
    for (int row = 0; row < height; ++row) {
        // The mask is read at the clipped source position, so it stays aligned with the picture
        // when the left or top edge is cut.
        const uint8_t* s = GetPixelAddress(x, y + row);
        uint8_t* d = dest.GetPixelAddress(destX, destY + row);
        for (int i = 0; i < width; ++i, s += bpp, d += bpp)
            table_.maskPixel(s, d, uint8_t(MaskAt(mask, x + i, y + row)));
    }
}

void CContextDescriptor::MaskBlend(int x, int y, int width, int height, int destX, int destY,
                                   const CContextDescriptor& mask, int strength, CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_ || mask.depth_ != 8) return;
    if (!MatchFormat(dest, false) || !table_.maskBlend) return;
    if (!Clip(x, y, width, height, destX, destY, dest)) return;
    // The limit keeps the product of strength and mask value, divided by 255, within the 0..255
    // weight the primitive needs.
    table_.maskBlend(*this, CopySpan{x, y, width, height, destX, destY}, mask, std::clamp(strength, 0, 255), dest);
}

void CContextDescriptor::ScaledMaskBlend(int destX, int destY, int width, int height, const CContextDescriptor& mask,
                                         int strength, CContextDescriptor& dest) {
    if (hidden_ || dest.hidden_ || !pixels_ || !dest.pixels_ || !mask.pixels_) return;
    if (!MatchFormat(dest, false) || !table_.scaledMaskBlend) return;
    // There is no call to Clip, since trimming the source would change the scale. The primitive
    // limits itself to the destination's clip and checks the mask's depth and size.
    table_.scaledMaskBlend(*this, destX, destY, width, height, mask, std::clamp(strength, 0, 255), dest);
}

void CContextDescriptor::FillBlend(int x, int y, int width, int height, uint32_t rgb, int alpha) {
    if (hidden_ || !pixels_ || !table_.fillBlend) return;
    // The far edges are fixed before x and y are raised, or the rectangle would slide instead of
    // being cut: x = -5 with width 20 ends at 14, leaving 15 columns from 0.
    int x2 = x + width - 1, y2 = y + height - 1;
    x = std::max(x, clipLeft_);
    y = std::max(y, clipTop_);
    x2 = std::min(x2, clipRight_);
    y2 = std::min(y2, clipBottom_);
    if (x > x2 || y > y2) return;
    table_.fillBlend(*this, x, y, x2 - x + 1, y2 - y + 1, ToNative(rgb), std::clamp(alpha, 0, 255));
}
