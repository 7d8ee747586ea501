/*
 * Keeps a picture as one buffer of tightly packed rows, converts it between colour depths and
 * draws it on a page with colour key, run list, alpha, shadow or mirroring. Drawing enters at
 * PutImage, which first brings the picture to the page depth, then clips it and passes the visible
 * rectangle to one of the Put paths. The compressed and alpha paths draw from a run list, so
 * Compress or SetRunList must have run before. Row offsets and spans are derived from that list on
 * first use and emptied when the list is replaced.
 */
#include "graphics/Image.h"

#include "graphics/ContextDescriptor.h"
#include "graphics/GfxPage.h"
#include "graphics/PixelFormat.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Sub-byte pixels: `depth` bits per pixel, the left pixel in the high bits.
inline uint32_t GetBits(const uint8_t* row, int x, int depth) {
    // The depth must divide 8, so that a pixel does not straddle two bytes. With depth 4 and x =
    // 3, bit is 12: byte 1, shift 0, the low half of the byte. With depth 1 and x = 10 it is byte
    // 1, shift 5.
    const int bit = x * depth;
    const int shift = 8 - depth - (bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}
inline void SetBits(uint8_t* row, int x, int depth, uint32_t v) {
    const int bit = x * depth;
    const int shift = 8 - depth - (bit & 7);
    // The mask covers this pixel's bits alone: neighbours in the same byte survive, and a value
    // too large for the depth cannot spill into them.
    const uint8_t mask = uint8_t(((1u << depth) - 1) << shift);
    row[bit >> 3] = uint8_t((row[bit >> 3] & ~mask) | ((v << shift) & mask));
}

// Copies `w` pixels of a row at any depth; sub-byte depths go pixel by pixel.
void CopyPixels(const uint8_t* srcRow, int sx, uint8_t* dstRow, int dx, int w, int depth) {
    // A negative width would turn into a huge size_t in the memmove below.
    if (w <= 0) return;
    if (depth >= 8) {
        // A 15-bit pixel fills two bytes, while 15 / 8 would give one.
        const int bpp = depth == 15 ? 2 : depth / 8;
        std::memmove(dstRow + ptrdiff_t(dx) * bpp, srcRow + ptrdiff_t(sx) * bpp, size_t(w) * bpp);
        return;
    }
    for (int i = 0; i < w; ++i) SetBits(dstRow, dx + i, depth, GetBits(srcRow, sx + i, depth));
}

inline uint32_t ReadPix(const uint8_t* p, int bpp) {
    switch (bpp) {
    case 1: return p[0];
    case 2: return pix::Read16(p);
    case 3: return pix::Read24(p);
    default: return pix::Read32(p);
    }
}
inline void WritePix(uint8_t* p, int bpp, uint32_t v) {
    switch (bpp) {
    case 1: p[0] = uint8_t(v); break;
    case 2: pix::Write16(p, v); break;
    case 3: pix::Write24(p, v); break;
    default: pix::Write32(p, v); break;
    }
}

// One row's stretch of a run list: calls f(start, length) for the opaque
// pixels of [from, to).
template <class F>
void WalkOpaque(const uint8_t* runs, unsigned count, int width, int from, int to, F f) {
    // The high bit of a run byte marks transparent pixels, the low seven bits hold the length, and
    // length 0 means the rest of the row. Runs 0x85, 0x0A, 0x80 are 5 transparent pixels, 10
    // opaque ones and a transparent rest; with from = 8 and to = 12 the result is the single call
    // f(8, 4). Adjoining opaque runs give separate calls.
    int p = 0;
    for (unsigned i = 0; i < count && p < to; ++i) {
        int len = runs[i] & 0x7F;
        if (len == 0) len = width - p;
        const int a = std::max(p, from), b = std::min(p + len, to);
        if (!(runs[i] & 0x80) && a < b) f(a, b - a);
        p += len;
    }
}

// Copies n bytes between separate buffers without a library call: sprite
// spans are short, and the call would cost more than the copy. The last chunk
// may overlap the one before; it writes the same bytes again. Always inline:
// as a call it would cost what the library call does.
[[gnu::always_inline]] inline void CopyShort(uint8_t* d, const uint8_t* s, size_t n) {
    // Each branch below needs n to be at least its chunk size, otherwise the tail copy at n - size
    // would begin before the buffer. For n = 40, bytes 0 to 31 are copied and then bytes 8 to 39.
    if (n > 128) {
        // The strict comparison leaves between 1 and 64 bytes for the tail. For n = 150 the loop
        // copies 128 bytes and the tail writes bytes 86 to 149.
        for (size_t i = 0; i + 64 < n; i += 64) std::memcpy(d + i, s + i, 64);
        std::memcpy(d + n - 64, s + n - 64, 64);
    } else if (n > 64) {
        // Up to a 64-pixel 16-bit span without a loop.
        std::memcpy(d, s, 64);
        std::memcpy(d + n - 64, s + n - 64, 64);
    } else if (n > 32) {
        std::memcpy(d, s, 32);
        std::memcpy(d + n - 32, s + n - 32, 32);
    } else if (n >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        *d = *s;
    }
}

// Opaque spans of a picture of `Bpp` bytes a pixel, whole (not cut at the
// sides); `src` and `dst` are row `firstRow` of the picture and of the page.
// Each span knows its row, so a row costs nothing beyond its spans.
template <int Bpp, class Span>
void CopySpans(const Span* span, const Span* end, int firstRow, const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst,
               ptrdiff_t dstPitch) {
    for (; span != end; ++span) {
        // The same byte offset serves both sides, so the caller has to shift dst to the picture's
        // left edge first. The signed type lets a page with a negative pitch work. With firstRow
        // 10 and Bpp 2, a span at row 12, start 5, length 30 copies 60 bytes at offset 10 of the
        // third row.
        const ptrdiff_t row = ptrdiff_t(span->row) - firstRow, at = ptrdiff_t(span->start) * Bpp;
        CopyShort(dst + row * dstPitch + at, src + row * srcPitch + at, size_t(span->len) * Bpp);
    }
}

// Rows of a keyed 16-bit draw: pixels equal to `key` leave the page as it
// is; the others are copied, or with `blendMask` (the channel bits without
// their lowest bit) averaged with the page. Eight pixels at a time: where the
// key shows, the page's own pixel is written back. Strides may be negative.
void KeyedRows16(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int w, int h,
                 uint32_t key, uint32_t blendMask) {
    typedef uint16_t V8 __attribute__((vector_size(16)));
    // Built from bytes, so the lanes compare right on either byte order.
    auto splat = [](uint32_t v) {
        uint8_t bytes[16];
        for (int i = 0; i < 16; i += 2) pix::Write16(bytes + i, v);
        V8 out;
        std::memcpy(&out, bytes, 16);
        return out;
    };
    const V8 keys = splat(key);
    // A key beyond 16 bits matches no pixel.
    const V8 keyUsable = key <= 0xFFFF ? splat(0xFFFF) : splat(0);
    const V8 mask = splat(blendMask);
    for (int row = 0; row < h; ++row, src += srcStride, dst += dstStride) {
        int i = 0;
        if (blendMask) {
            // Each masked channel is even, so halving before adding is exact
            // and cannot overflow the lane.
            for (; i + 8 <= w; i += 8) {
                V8 s, d;
                // Going through memcpy allows rows that are not aligned to 16 bytes.
                std::memcpy(&s, src + i * 2, 16);
                std::memcpy(&d, dst + i * 2, 16);
                // The comparison fills a lane with ones where the pixel equals the key and with
                // zeros elsewhere. The second operand switches off the matches for a key wider
                // than the lanes, which hold just 16 bits of it.
                const V8 keep = V8(s == keys) & keyUsable;
                // With mask 0xF79E, white 0xFFFF over black 0 gives 0x7BCF, and white over white
                // gives 0xF79E, because the masked bits are lost.
                const V8 mixed = ((d & mask) >> 1) + ((s & mask) >> 1);
                const V8 out = (d & keep) | (mixed & ~keep);
                std::memcpy(dst + i * 2, &out, 16);
            }
            // The last pixels, seven at most, follow the same rule. Here the sum is made in 32
            // bits, so adding before halving cannot overflow, and a key beyond 16 bits fails the
            // comparison by itself.
            for (; i < w; ++i) {
                const uint32_t v = pix::Read16(src + i * 2);
                if (v != key)
                    pix::Write16(dst + i * 2, ((pix::Read16(dst + i * 2) & blendMask) + (v & blendMask)) >> 1);
            }
            continue;
        }
        for (; i + 8 <= w; i += 8) {
            V8 s, d;
            std::memcpy(&s, src + i * 2, 16);
            std::memcpy(&d, dst + i * 2, 16);
            const V8 keep = V8(s == keys) & keyUsable;
            const V8 out = (d & keep) | (s & ~keep);
            std::memcpy(dst + i * 2, &out, 16);
        }
        for (; i < w; ++i)
            if (pix::Read16(src + i * 2) != key) std::memcpy(dst + i * 2, src + i * 2, 2);
    }
}

}  // namespace

// ------------------------------------------------------------------ construction

int CImage::RowSize(int depth, int width) {
    // Rows have no padding beyond the last byte, which sub-byte depths may fill partly: 10 pixels
    // at depth 1 take 17 / 8 = 2 bytes. Depth 15 is singled out because the general formula would
    // give 19 bytes instead of 20 for those 10 pixels.
    if (width <= 0) return 0;
    if (depth == 15) return 2 * width;
    return (depth * width + 7) / 8;
}

CImage::CImage(int width, int height, int depth, int extra, uint32_t colorKey) {
    // The result of Init is dropped here: sizes out of range leave an image without pixels, which
    // the drawing methods then turn away.
    Init(width, height, depth, extra, colorKey);
}

CImage::CImage(const CImage& image) { *this = image; }

CImage& CImage::operator=(const CImage& image) {
    if (this == &image) return *this;
    const std::vector<uint8_t> pixels = image.pixels_;
    const std::vector<uint8_t> runs = image.runList_;
    // Init empties the run list and zeroes the pixels, so both are filled in afterwards.
    Init(image.width_, image.height_, image.depth_, image.extra_, image.colorKey_);
    if (image.GetData() == nullptr) {
        DebugLog("Fehler: CImage::CImage( const CImage& image ): image.GetData()==NULL!");
    } else if (pixels.size() == pixels_.size()) {
        // Taken over only at equal size, which keeps the buffer at row size times height, as the
        // other methods assume.
        pixels_ = pixels;
    }
    runList_ = runs;
    // The offsets and spans are not copied; they are built again from the new list when first
    // needed.
    DropRunIndex();
    return *this;
}

CImage::CImage(const CContextDescriptor& record) {
    int depth = 0;
    switch (record.GetFormat()) {
    case pixfmt::RGB555: depth = 15; break;
    case pixfmt::RGB565: depth = 16; break;
    case pixfmt::Indexed8: depth = 8; break;
    case pixfmt::Indexed1: depth = 1; break;
    case pixfmt::Indexed2: depth = 2; break;
    case pixfmt::Indexed4: depth = 4; break;
    case pixfmt::RGB24: depth = 24; break;
    case pixfmt::XRGB32:
    case pixfmt::ARGB32: depth = 32; break;
    default:
        // An unknown format ends here before Init, so the image gets no buffer.
        DebugLog("Cannot create image from ImageData Format %d\n", record.GetFormat());
        return;
    }
    if (!Init(record.GetWidth(), record.GetHeight(), depth, 0, 0) || !record.GetPixels()) return;
    // Row by row: the record's pitch may be wider than our rows.
    const int row = std::min(GetRowSize(), record.GetPitch());
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels_.data() + size_t(y) * GetRowSize(), record.GetPixels() + size_t(y) * record.GetPitch(),
                    size_t(row));
}

void CImage::Reset() {
    // Clearing alone would keep the capacity, so the memory of a large picture would stay
    // allocated.
    pixels_.clear();
    pixels_.shrink_to_fit();
    runList_.clear();
    runList_.shrink_to_fit();
    DropRunIndex();
    depth_ = 0;
    width_ = height_ = 0;
    extra_ = 0;
    colorKey_ = 0;
}

bool CImage::Init(int width, int height, int depth, int extra, uint32_t colorKey) {
    Reset();
    // Reset has already run, so a refused call leaves an empty image and not the former one. The
    // limits are tested before the casts below, which would cut larger values. A side of zero is
    // accepted and gives an empty buffer.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || depth < 0 || depth > 32) return false;
    depth_ = uint8_t(depth);
    width_ = uint16_t(width);
    height_ = uint16_t(height);
    extra_ = extra;
    colorKey_ = colorKey;
    pixels_.assign(size_t(GetRowSize()) * height_, 0);
    return true;
}

// ------------------------------------------------------------------ keys and pixels

void CImage::SetColorKey(uint32_t rgb) {
    Changed();
    // The key is stored in the form of the pixels, so that drawing can compare raw values. For 15
    // and 16 bits the colour is packed and loses its low bits; at depth 8 and below the number is
    // stored unchanged and acts as a palette index.
    switch (depth_) {
    case 15: colorKey_ = pix::Pack555(rgb); break;
    case 16: colorKey_ = pix::Pack565(rgb); break;
    default: colorKey_ = rgb; break;
    }
}

uint32_t CImage::GetColorKey(const CPalette* palette) const {
    switch (depth_) {
    case 15: return pix::Unpack555(colorKey_);
    case 16: return pix::Unpack565(colorKey_);
    case 24:
    case 32: return colorKey_;
    default:
        // Not the exact reverse of SetColorKey: the stored index becomes a colour if a palette is
        // given, and is returned as an index otherwise.
        if (depth_ <= 8 && palette) return palette->GetRGB(int(colorKey_));
        return colorKey_;
    }
}

uint32_t CImage::GetPixel(int x, int y) const {
    // Outside the picture the result is 0, which a caller cannot tell from a pixel of value 0.
    // Inside, the raw stored value is returned: an index, a packed colour or 24 or 32 bits.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return 0;
    const uint8_t* row = pixels_.data() + size_t(y) * GetRowSize();
    switch (depth_) {
    case 8: return row[x];
    case 15:
    case 16: return pix::Read16(row + x * 2);
    case 24: return pix::Read24(row + x * 3);
    case 32: return pix::Read32(row + x * 4);
    default:
        DebugLog("Fehler: Image.GetPixel Unsupported Format %lu.", static_cast<unsigned long>(depth_));
        return 0;
    }
}

int CImage::GetFaktor(int depth) {
    // Bytes per pixel. Sub-byte depths have no such number and give 0.
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default:
        DebugLog("Fehler: Image.GetFaktor Unsupported Format %u.", unsigned(depth));
        return 0;
    }
}

// ------------------------------------------------------------------ run list

bool CImage::Compress() {
    // The old list goes first, so a failed call leaves the image without one. Pixels and key must
    // be final before this is called, since later changes to them do not update the list.
    runList_.clear();
    DropRunIndex();
    const int bpp = depth_ >= 8 ? (depth_ == 15 ? 2 : depth_ / 8) : 0;
    if (bpp == 0 || pixels_.empty()) return false;
    std::vector<uint8_t> list;
    list.reserve(size_t(height_) * 4);
    std::vector<uint8_t> row;
    // A row is stored as a two-byte count of run bytes followed by those bytes. In a row of 300
    // pixels, 200 key pixels and then 100 others become 0xFF, 0xC9, 0x64 (127 + 73 transparent,
    // 100 opaque), with a count of 3.
    for (int y = 0; y < height_; ++y) {
        row.clear();
        const uint8_t* p = pixels_.data() + size_t(y) * GetRowSize();
        int x = 0;
        while (x < width_) {
            const bool transparent = ReadPix(p + x * bpp, bpp) == colorKey_;
            int end = x + 1;
            while (end < width_ && (ReadPix(p + end * bpp, bpp) == colorKey_) == transparent) ++end;
            const uint8_t flag = transparent ? 0x80 : 0x00;
            // Length 0 stands for the full row, so a row of 640 equal-kind pixels takes one byte
            // instead of six.
            if (x == 0 && end == width_) {
                row.push_back(flag);  // the whole row is one run
            } else {
                int len = end - x;
                // Stopping at 127 keeps the remainder between 1 and 127. A remainder of 0 would be
                // read as a run to the end of the row.
                while (len > 127) {
                    row.push_back(uint8_t(flag | 127));
                    len -= 127;
                }
                row.push_back(uint8_t(flag | len));
            }
            x = end;
        }
        // Low byte first. There is at most one run per pixel and the width fits in 16 bits, so the
        // count does too.
        list.push_back(uint8_t(row.size()));
        list.push_back(uint8_t(row.size() >> 8));
        list.insert(list.end(), row.begin(), row.end());
    }
    runList_ = std::move(list);
    return true;
}

bool CImage::RunListValid(const std::vector<uint8_t>& list) const {
    // Drawing later follows the list without bounds checks, so this test must reject a list that
    // leaves the buffer or the row. The runs of each row have to add up to the exact width: at
    // width 10, 0x83 0x07 passes, while 0x83 0x08 reaches 11 and fails. Bytes after the last row
    // are tolerated.
    size_t pos = 0;
    for (int y = 0; y < height_; ++y) {
        if (pos + 2 > list.size()) return false;
        const unsigned count = pix::Read16(&list[pos]);
        pos += 2;
        if (pos + count > list.size()) return false;
        int p = 0;
        for (unsigned i = 0; i < count; ++i) {
            int len = list[pos + i] & 0x7F;
            if (len == 0) len = width_ - p;
            p += len;
            if (p > width_) return false;
        }
        if (p != width_ && width_ > 0) return false;
        pos += count;
    }
    return true;
}

bool CImage::SetRunList(std::vector<uint8_t> list) {
    // Dropped for both outcomes: a refused list also removes the former one, and spans of that
    // must not remain.
    DropRunIndex();
    if (!RunListValid(list)) {
        runList_.clear();
        return false;
    }
    runList_ = std::move(list);
    return true;
}

const std::vector<uint32_t>& CImage::RowOffsets() const {
    // The size doubles as the sign that the table is built, because DropRunIndex empties it.
    // Without a run list the result is empty, so callers test the list before indexing.
    if (rowOffsets_.size() != height_ && !runList_.empty()) {
        rowOffsets_.assign(height_, 0);
        uint32_t pos = 0;
        for (int y = 0; y < height_ && pos + 2 <= runList_.size(); ++y) {
            // The offset points at the row's count; its runs begin two bytes later. If the first
            // row has three runs, it takes 5 bytes and the second row's offset is 5.
            rowOffsets_[y] = pos;
            pos += 2 + pix::Read16(&runList_[pos]);
        }
    }
    return rowOffsets_;
}

void CImage::Changed() {
    // One counter serves all images, so two pictures do not share a serial given out here, and a
    // copy gets its own. The atomic increment keeps that true when several threads change images.
    static std::atomic<uint64_t> serials{0};
    serial_ = ++serials;
}

void CImage::DropRunIndex() {
    Changed();
    rowOffsets_.clear();
    spans_.clear();
    rowSpans_.clear();
}

void CImage::BuildSpans() const {
    // The finished table has height + 1 entries: the spans of row y run from entry y up to, but
    // not including, entry y + 1. A row without opaque pixels has two equal entries.
    if (rowSpans_.size() == size_t(height_) + 1 || runList_.empty()) return;
    const std::vector<uint32_t>& offsets = RowOffsets();
    spans_.clear();
    rowSpans_.assign(1, 0);
    for (int y = 0; y < height_; ++y) {
        const uint32_t at = offsets[y];
        // Pieces of one long run (runs hold at most 127 pixels) become one span.
        bool joinable = false;
        // In a wide row, 300 adjoining opaque pixels arrive as pieces of 127, 127 and 46 and end
        // up as one span of 300.
        WalkOpaque(&runList_[at + 2], pix::Read16(&runList_[at]), width_, 0, width_, [&](int start, int len) {
            if (joinable && spans_.back().start + spans_.back().len == start) spans_.back().len = uint16_t(spans_.back().len + len);
            else spans_.push_back(Span{uint16_t(y), uint16_t(start), uint16_t(len)});
            // Set only once this row has a span of its own. Otherwise a span ending at column 10
            // could be joined to one starting at column 10 in the next row.
            joinable = true;
        });
        rowSpans_.push_back(uint32_t(spans_.size()));
    }
}

bool CImage::IsOpaque() const {
    // Without a run list the pixels are not examined, and the picture counts as opaque even if
    // some equal the key.
    if (runList_.empty()) return true;
    BuildSpans();
    // The number of spans is compared first, so the span table is not read for a row that has
    // none. One span from column 0 over the full width means no gap.
    for (int y = 0; y < height_; ++y)
        if (rowSpans_[y + 1] - rowSpans_[y] != 1 || spans_[rowSpans_[y]].start != 0 ||
            spans_[rowSpans_[y]].len != width_)
            return false;
    return true;
}

// ------------------------------------------------------------------ cut and convert

std::unique_ptr<CImage> CImage::Cut(int x, int y, int width, int height) const {
    if (pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_ || width < 1 || height < 1) return nullptr;
    // The piece is the part of the area that lies on this image: the sizes
    // come from files, and a piece asking for 16384 x 16384 pixels of a small
    // sheet must not allocate what it does not cover.
    width = std::min(width, width_ - x);
    // On an image 100 pixels wide, a piece of 50 columns from x = 90 is cut down to 10.
    height = std::min(height, height_ - y);
    auto cut = std::make_unique<CImage>();
    // The piece starts with key 0 and no run list. A caller who wants transparency has to set the
    // key and then call Compress.
    if (!cut->Init(width, height, depth_, 0, 0)) return nullptr;
    const int copied = width;
    for (int row = 0; row < height; ++row)
        CopyPixels(pixels_.data() + size_t(y + row) * GetRowSize(), x,
                   cut->pixels_.data() + size_t(row) * cut->GetRowSize(), 0, copied, depth_);
    return cut;
}

bool CImage::Convert(int depth, const CPalette* palette) {
    // No work and no palette needed, whatever the depth is.
    if (depth == depth_) return true;
    Changed();
    const int from = depth_;
    if (from != 8 && from != 15 && from != 16 && from != 24 && from != 32) {
        DebugLog("Fehler: Image.Convert Unsupported Format %lu.", static_cast<unsigned long>(from));
        return false;
    }
    // Pairs not listed are refused, among them 16 to 32 and conversions down to 8. PutImage relies
    // on this method, so such a picture is not drawn on such a page.
    const bool supported = (from == 8 && (depth == 15 || depth == 16 || depth == 24 || depth == 32)) ||
                           (from == 15 && (depth == 16 || depth == 24 || depth == 32)) ||
                           (from == 16 && (depth == 15 || depth == 24)) ||
                           (from == 24 && (depth == 15 || depth == 16 || depth == 32)) ||
                           (from == 32 && (depth == 15 || depth == 16 || depth == 24));
    if (!supported) {
        DebugLog("Fehler: Image.Convert Baustelle (%d to %d).", from, depth);
        return false;
    }
    if (from == 8 && !palette) {
        DebugLog("Fehler: Image.Convert No Palette (%d to %d).", from, depth);
        return false;
    }
    // Every value (pixel or key) goes through the same rule.
    auto convert = [&](uint32_t v) -> uint32_t {
        uint32_t rgb = 0;
        switch (from) {
        case 8: rgb = palette->GetRGB(int(v & 0xFF)); break;
        case 15:
            // Goes straight from one 16-bit layout to the other, without the detour over 24-bit
            // colour.
            if (depth == 16) return pix::Convert555To565(v);
            rgb = pix::Unpack555(v);
            break;
        // White 0xFFFF becomes 0xF8FCF8 on the way to 24 bits, not 0xFFFFFF.
        case 16:
            if (depth == 15) return pix::Convert565To555(v);
            // Plain shifts here: blue × 8, green × 4, red × 8.
            return (((v >> 11) & 31) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3);
        default: rgb = v & 0xFFFFFF; break;
        }
        switch (depth) {
        case 15: return pix::Pack555(rgb);
        case 16: return pix::Pack565(rgb);
        default: return rgb;
        }
    };
    const int oldBpp = from == 15 ? 2 : from / 8;
    const int newBpp = depth == 15 ? 2 : depth / 8;
    std::vector<uint8_t> out(size_t(RowSize(depth, width_)) * height_, 0);
    const uint8_t* s = pixels_.data();
    uint8_t* d = out.data();
    // From 8 bits upwards rows have no gaps, so one counter can run through the whole picture
    // across row ends.
    const size_t count = size_t(width_) * height_;
    if (from == 8) {
        // A lookup table keeps the per-pixel work to one copy.
        uint32_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = convert(uint32_t(i));
        for (size_t i = 0; i < count; ++i, d += newBpp) WritePix(d, newBpp, table[s[i]]);
    } else {
        for (size_t i = 0; i < count; ++i, s += oldBpp, d += newBpp) {
            const uint32_t v = convert(ReadPix(s, oldBpp));
            if (newBpp == 4) pix::Write24(d, v);  // the fourth byte stays zero
            else WritePix(d, newBpp, v);
        }
    }
    // The key must follow the pixels, or nothing would match it any more. Different values may
    // fall together: if index 7 has the same colour as key index 3, both match the key afterwards.
    // The run list stays as it was, since it records positions, and so still treats index 7 as
    // opaque.
    colorKey_ = convert(colorKey_);
    pixels_ = std::move(out);
    depth_ = uint8_t(depth);
    return true;
}

// ------------------------------------------------------------------ page transfer

bool CImage::GetImage(CGfxPage& page, int x, int y) {
    // Right and bottom are inclusive, hence the last column and row of the page.
    return GetImage(page, x, y, 0, 0, page.GetWidth() - 1, page.GetHeight() - 1);
}

bool CImage::GetImage(CGfxPage& page, int x, int y, int left, int top, int right, int bottom) {
    const int pageDepth = page.GetDepth();
    // The pixels are about to be replaced: 15 and 16 bits just swap labels.
    if (depth_ == 15 && pageDepth == 16) depth_ = 16;
    else if (depth_ == 16 && pageDepth == 15) depth_ = 15;
    if (depth_ != pageDepth) {
        DebugLog("CImage::GetImage Depth %u is not equal to actual screen.", unsigned(depth_));
        return false;
    }
    if (pixels_.empty() || !page.GetPixels()) return false;
    // From here the area is half-open, with x2 and y2 just outside. For x = -5 and width 20, page
    // columns 0 to 14 go to image columns 5 to 19, if the page and the given limits reach that
    // far.
    const int x1 = std::max({x, left, 0}), y1 = std::max({y, top, 0});
    const int x2 = std::min({x + int(width_), right + 1, page.GetWidth()});
    const int y2 = std::min({y + int(height_), bottom + 1, page.GetHeight()});
    if (x1 >= x2 || y1 >= y2) return false;
    if (!page.BeginDraw()) return false;
    // Placed after the checks, so a call that copies nothing does not give a new serial. A run
    // list is not rebuilt here; Compress has to be called again if the key pixels moved.
    Changed();
    for (int row = y1; row < y2; ++row)
        CopyPixels(page.GetPixels() + ptrdiff_t(row) * page.GetPitch(), x1,
                   pixels_.data() + size_t(row - y) * GetRowSize(), x1 - x, x2 - x1, depth_);
    page.EndDraw();
    return true;
}

int CImage::PutImage(CGfxPage& page, int x, int y, int mode, CImage* mask) {
    // The result 0 means no pixels or a depth that could not be matched. A picture outside the
    // clip area still returns 1.
    if (pixels_.empty()) return 0;
    const int pageDepth = page.GetDepth();
    // The bytes of such a picture are coverage values, not palette indexes, so converting them to
    // colours would destroy them. The mode must equal PUT_ALPHA exactly; with further flags the
    // picture is converted.
    const bool alphaImage = depth_ == 8 && mode == PUT_ALPHA;
    // The conversion changes this image for good, so later draws at the same page depth skip it.
    if (depth_ != pageDepth && !alphaImage) {
        bool ok = false;
        if (pageDepth == 8) {
            CPalette palette;
            page.GetPalette(palette);
            ok = Convert(pageDepth, &palette);
        } else {
            ok = Convert(pageDepth, nullptr);
        }
        if (!ok) {
            DebugLog("Image.PutImage: Depth %u is not equal to actual screen %d.", unsigned(depth_), pageDepth);
            return 0;
        }
    }
    // Resolved before the flags are tested. Without a run list this becomes a plain block copy,
    // which ignores the key.
    if (mode == PUT_AUTO) mode = HasRunList() ? PUT_COMPRESSED : 0;

    const int px0 = x + page.OriginX, py0 = y + page.OriginY;
    const int x1 = std::max(px0, page.GetClipLeft()), y1 = std::max(py0, page.GetClipTop());
    const int x2 = std::min(px0 + int(width_) - 1, page.GetClipRight());
    const int y2 = std::min(py0 + int(height_) - 1, page.GetClipBottom());
    if (x1 > x2 || y1 > y2 || !page.GetPixels()) return 1;
    // With px0 = -10, clip left 0 and width 64, x1 is 0, sx 10 and w 54. The corners are
    // inclusive, hence the + 1.
    const int sx = x1 - px0, sy = y1 - py0, w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (!page.BeginDraw()) return 1;
    page.Touch(x1, y1, x2, y2);

    switch (pageDepth) {
    case 15:
    case 16:
    case 24:
    case 32:
        // The order decides when several flags are set: alpha, alpha mask, compressed, then
        // transparent. Mirror, shadow and blend flags matter just in the transparent paths. On 24
        // and 32 bits the alpha mask flag is passed over and the next tests decide.
        if (mode & PUT_ALPHA) {
            PutAlpha(page, x1, y1, sx, sy, w, h, mask);
        } else if ((mode & PUT_ALPHAMASK) && pageDepth <= 16) {
            PutAlphaMask(page, x1, y1, sx, sy, w, h, mask);
        } else if (mode & PUT_COMPRESSED) {
            PutCompressed(page, x1, y1, sx, sy, w, h);
        } else if (!(mode & PUT_TRANSPARENT)) {
            PutBlock(page, x1, y1, sx, sy, w, h);
        } else if (pageDepth <= 16) {
            PutTransparent16(page, x1, y1, sx, sy, w, h, mode, mask);
        } else if (mode & PUT_SHADOW) {
            DebugLog("Status: Image.PutImage Baustelle.");
        } else {
            PutTransparent(page, x1, y1, sx, sy, w, h, mode);
        }
        break;
    case 8:
        if (mode & PUT_COMPRESSED) PutCompressed(page, x1, y1, sx, sy, w, h);
        else if (mode & PUT_TRANSPARENT) PutTransparent(page, x1, y1, sx, sy, w, h, mode);
        else PutBlock(page, x1, y1, sx, sy, w, h);
        break;
    case 1:
    case 4:
        if (mode & PUT_COMPRESSED) DebugLog("%d-bit-Compressed not supported yet\n", pageDepth);
        else if (mode & PUT_TRANSPARENT) DebugLog("%d-bit transparent not supported yet\n", pageDepth);
        else PutBlock(page, x1, y1, sx, sy, w, h);
        break;
    default:
        DebugLog("Fehler: Image.PutImage Unsupported Format %lu.", static_cast<unsigned long>(pageDepth));
        break;
    }
    // The paths return here even when they refuse to draw, so BeginDraw is matched in each case.
    page.EndDraw();
    return 1;
}

// ------------------------------------------------------------------ drawing paths
// All paths get the clipped rectangle: page position (px, py), image
// position (sx, sy), size w × h.

void CImage::PutBlock(CGfxPage& page, int px, int py, int sx, int sy, int w, int h) {
    if (depth_ != page.GetDepth()) return;  // never copy rows of another size
    const int rowSize = GetRowSize();
    // Comparing with the pitch also sends pages with a negative pitch to the row loop, since the
    // row size is not negative.
    if (depth_ >= 8 && sx == 0 && px == 0 && w == width_ && rowSize == page.GetPitch() &&
        rowSize == RowSize(depth_, page.GetWidth())) {
        // Whole rows on both sides without gaps: one copy for the block.
        std::memcpy(page.GetPixels() + ptrdiff_t(py) * rowSize, pixels_.data() + size_t(sy) * rowSize, size_t(h) * rowSize);
        return;
    }
    for (int row = 0; row < h; ++row)
        CopyPixels(pixels_.data() + size_t(sy + row) * GetRowSize(), sx,
                   page.GetPixels() + ptrdiff_t(py + row) * page.GetPitch(), px, w, depth_);
}

void CImage::PutCompressed(CGfxPage& page, int px, int py, int sx, int sy, int w, int h) {
    if (runList_.empty()) {
        DebugLog("Fehler: Image.PutCompressed No CompressList found.");
        // Leave the offending picture behind for a look, once per run.
        static bool written = false;
        if (!written) {
            written = true;
            Save("dfsdf.vez", false, nullptr);
        }
        return;
    }
    if (depth_ != page.GetDepth()) return;
    const int bpp = GetFaktor(depth_);
    // The opaque spans of each row, worked out once per image: drawing is then
    // one copy per span and no run parsing.
    BuildSpans();
    const int rowSize = GetRowSize();
    const ptrdiff_t pitch = page.GetPitch();
    const uint8_t* src = pixels_.data() + size_t(sy) * rowSize;
    // Moved back by sx, so that dst and src take the same image column. With px = 0, sx = 10 and
    // two bytes a pixel it lies 20 bytes left of the page row, and column 10 lands on page column
    // 0.
    uint8_t* dst = page.GetPixels() + ptrdiff_t(py) * pitch + ptrdiff_t(px - sx) * bpp;
    const int to = sx + w;
    // Local copies: the byte stores below could alias the vectors' own
    // pointers, which would otherwise be loaded again for every row.
    const Span* const spans = spans_.data();
    const uint32_t* const rowSpans = rowSpans_.data();
    if (sx == 0 && to == width_) {
        // Not cut at the sides, the usual case: every span whole.
        const Span* const first = spans + rowSpans[sy];
        // For the bottom row this reads the extra entry at the end of the table.
        const Span* const last = spans + rowSpans[sy + h];
        switch (bpp) {
        case 1: CopySpans<1>(first, last, sy, src, rowSize, dst, pitch); return;
        case 2: CopySpans<2>(first, last, sy, src, rowSize, dst, pitch); return;
        case 3: CopySpans<3>(first, last, sy, src, rowSize, dst, pitch); return;
        case 4: CopySpans<4>(first, last, sy, src, rowSize, dst, pitch); return;
        default: return;
        }
    }
    for (int row = sy; row < sy + h; ++row, src += rowSize, dst += pitch) {
        const Span* span = spans + rowSpans[row];
        const Span* end = spans + rowSpans[row + 1];
        for (; span != end; ++span) {
            // A span of columns 5 to 34 with sx = 10 and to = 20 is cut to columns 10 to 19; one
            // wholly outside gives a >= b and is skipped.
            const int a = std::max(int(span->start), sx), b = std::min(span->start + span->len, to);
            if (a < b) CopyShort(dst + ptrdiff_t(a) * bpp, src + ptrdiff_t(a) * bpp, size_t(b - a) * bpp);
        }
    }
}

void CImage::PutAlpha(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, const CImage* mask) {
    if (runList_.empty()) {
        DebugLog("Fehler: Image.PutCompressedAlpha No CompressList found.");
        return;
    }
    if (depth_ < 8) return;
    const int pageDepth = page.GetDepth();
    uint32_t colour = 0;
    // The picture is drawn in one colour, taken from the key of the mask image; its own bytes
    // supply the strength. Without a mask the colour is 0.
    if (mask) {
        const int maskDepth = mask->GetDepth();
        // A key already in the page's format is used raw; otherwise it goes through RGB to the
        // page format.
        colour = (maskDepth == pageDepth || (maskDepth == 15 && pageDepth == 15)) ? mask->GetRawColorKey()
                                                                                : page.ToNative(mask->GetColorKey());
    }
    const int bpp = GetFaktor(pageDepth);
    const std::vector<uint32_t>& offsets = RowOffsets();
    for (int row = 0; row < h; ++row) {
        const uint32_t at = offsets[sy + row];
        const unsigned count = pix::Read16(&runList_[at]);
        const uint8_t* alpha = pixels_.data() + size_t(sy + row) * GetRowSize();
        uint8_t* dst = page.GetPixels() + ptrdiff_t(py + row) * page.GetPitch() + ptrdiff_t(px - sx) * bpp;
        WalkOpaque(&runList_[at + 2], count, width_, sx, sx + w, [&](int start, int len) {
            for (int i = start; i < start + len; ++i) {
                const int c = alpha[i];
                // These values would give weight 0 and leave the pixel as it is.
                if (c <= 7) continue;
                // Weights are in 32nds, from 1 to 31, so even 255 lets 1/32 of the page through.
                // At 128 both are 16, and red 31 over 0 gives 31 * 16 / 32 = 15.
                const uint32_t d = uint32_t(c) / 8, nd = 32 - d;
                uint8_t* p = dst + ptrdiff_t(i) * bpp;
                if (pageDepth == 16) {
                    const uint32_t v = pix::Read16(p);
                    const uint32_t r = (((colour >> 11) & 31) * d + ((v >> 11) & 31) * nd) / 32;
                    const uint32_t g = (((colour >> 5) & 63) * d + ((v >> 5) & 63) * nd) / 32;
                    const uint32_t b = ((colour & 31) * d + (v & 31) * nd) / 32;
                    pix::Write16(p, (r << 11) | (g << 5) | b);
                } else if (pageDepth == 15) {
                    const uint32_t v = pix::Read16(p);
                    const uint32_t r = (((colour >> 10) & 31) * d + ((v >> 10) & 31) * nd) / 32;
                    const uint32_t g = (((colour >> 5) & 31) * d + ((v >> 5) & 31) * nd) / 32;
                    const uint32_t b = ((colour & 31) * d + (v & 31) * nd) / 32;
                    pix::Write16(p, (r << 10) | (g << 5) | b);
                } else {
                    // On 32 bits the fourth byte of the page pixel stays untouched.
                    for (int k = 0; k < 3; ++k)
                        p[k] = uint8_t((((colour >> (8 * k)) & 0xFF) * d + p[k] * nd) / 32);
                }
            }
        });
    }
}

void CImage::PutAlphaMask(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, const CImage* mask) {
    if (!mask) {
        DebugLog("Fehler: Image.PutCompressedAlphaMask No MaskImage found.");
        return;
    }
    if (!mask->HasRunList()) {
        DebugLog("Fehler: Image.PutCompressedAlphaMask No CompressList found.");
        return;
    }
    // The mask holds one alpha byte per pixel of this image.
    if (mask->depth_ < 8 || mask->width_ < width_ || mask->height_ < height_ || depth_ != page.GetDepth()) return;
    const bool is565 = page.GetDepth() == 16;
    const std::vector<uint32_t>& offsets = mask->RowOffsets();
    for (int row = 0; row < h; ++row) {
        const uint32_t at = offsets[sy + row];
        const unsigned count = pix::Read16(&mask->runList_[at]);
        const uint8_t* alpha = mask->pixels_.data() + size_t(sy + row) * mask->GetRowSize();
        const uint8_t* src = pixels_.data() + size_t(sy + row) * GetRowSize();
        uint8_t* dst = page.GetPixels() + ptrdiff_t(py + row) * page.GetPitch() + ptrdiff_t(px - sx) * 2;
        // Runs, offsets and width all come from the mask, because a run of length 0 reaches to the
        // end of the mask's row, not of this picture's. This image's own key and run list play no
        // part.
        WalkOpaque(&mask->runList_[at + 2], count, mask->width_, sx, sx + w, [&](int start, int len) {
            for (int i = start; i < start + len; ++i) {
                const uint32_t d = alpha[i] / 8u, nd = 32 - d;
                const uint32_t s = pix::Read16(src + i * 2), v = pix::Read16(dst + i * 2);
                uint32_t out;
                if (is565) {
                    const uint32_t r = (((s >> 11) & 31) * d + ((v >> 11) & 31) * nd) / 32;
                    const uint32_t g = (((s >> 6) & 31) * d + ((v >> 6) & 31) * nd) / 32;  // upper five green bits
                    const uint32_t b = ((s & 31) * d + (v & 31) * nd) / 32;
                    // Shifting by 6 returns the five green bits to their place and leaves bit 5
                    // zero.
                    out = (r << 11) | (g << 6) | b;
                } else {
                    const uint32_t r = (((s >> 10) & 31) * d + ((v >> 10) & 31) * nd) / 32;
                    const uint32_t g = (((s >> 5) & 31) * d + ((v >> 5) & 31) * nd) / 32;
                    const uint32_t b = ((s & 31) * d + (v & 31) * nd) / 32;
                    out = (r << 10) | (g << 5) | b;
                }
                pix::Write16(dst + i * 2, out);
            }
        });
    }
}

void CImage::PutTransparent16(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, int mode,
                              CImage* mask) {
    if (depth_ != page.GetDepth()) return;
    // Bits cleared at the channel borders keep a halved value from leaking into the channel below.
    // The 565 value clears bits 0, 5, 6 and 11, the 555 value bits 0, 5, 10 and 15.
    const uint32_t M = page.GetDepth() == 16 ? 0xF79E : 0x7BDE;
    const bool shadow = mode & PUT_SHADOW, blend = mode & PUT_BLEND50;
    if (shadow) {
        if (!mask) {
            DebugLog("Fehler: Image.PutImage No MaskImage found for Mask Operation.");
            return;
        }
        // The mask is compared as 16-bit pixels, so it is converted in place, once. No palette is
        // passed, so an 8-bit mask is refused.
        if (mask->depth_ != depth_ && !mask->Convert(depth_, nullptr)) {
            DebugLog("Fehler: Image.PutImage MaskImage depth does not match");
            return;
        }
    }
    const bool mirrorX = mode & PUT_MIRROR_X, mirrorY = mode & PUT_MIRROR_Y;
    const int rowSize = GetRowSize();
    if (!mirrorX && !shadow) {
        // The common sprite cases get a loop without per-pixel mode tests.
        const int iy = mirrorY ? height_ - 1 - sy : sy;
        // A vertical mirror starts at the far row and walks upwards: with height 32 and sy = 2,
        // rows 29, 28 and so on are read, while the page is filled downwards.
        KeyedRows16(pixels_.data() + size_t(iy) * rowSize + size_t(sx) * 2, mirrorY ? -rowSize : rowSize,
                    page.GetPixels() + ptrdiff_t(py) * page.GetPitch() + ptrdiff_t(px) * 2, page.GetPitch(), w, h,
                    colorKey_, blend ? M : 0);
        return;
    }
    for (int row = 0; row < h; ++row) {
        const int iy = mirrorY ? height_ - 1 - (sy + row) : sy + row;
        const uint8_t* src = pixels_.data() + size_t(iy) * rowSize;
        uint8_t* dst = page.GetPixels() + ptrdiff_t(py + row) * page.GetPitch() + ptrdiff_t(px) * 2;
        for (int i = 0; i < w; ++i, dst += 2) {
            // Mirroring turns the reading position and leaves the page rectangle alone. With width
            // 10 and sx = 2 the columns 7, 6, 5 and so on are read.
            const int ix = mirrorX ? width_ - 1 - (sx + i) : sx + i;
            uint32_t v = pix::Read16(src + ix * 2);
            if (v == colorKey_) continue;
            // The mask is read at the already mirrored position, so it turns with the picture.
            // Where it differs from its own key, the pixel is darkened to about half: 0xFFFF
            // becomes 0x7BCF on 565. Pixels beyond the mask's edges keep their colour.
            if (shadow && ix < mask->width_ && iy < mask->height_ &&
                pix::Read16(mask->pixels_.data() + size_t(iy) * mask->GetRowSize() + ix * 2) != mask->colorKey_)
                v = (v >> 1) & (M >> 1);
            // Comes after the shadow, so a darkened pixel can also be blended with the page.
            if (blend) v = ((pix::Read16(dst) & M) + (v & M)) >> 1;
            pix::Write16(dst, v);
        }
    }
}

void CImage::PutTransparent(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, int mode) {
    if (depth_ != page.GetDepth()) return;
    const int bpp = GetFaktor(depth_);
    // A 24-bit pixel is read without a fourth byte, so a key with bits there would match nothing.
    // At 32 bits the whole value is compared, fourth byte included.
    const uint32_t key = depth_ == 24 ? (colorKey_ & 0xFFFFFF) : colorKey_;
    const bool mirrorX = mode & PUT_MIRROR_X, mirrorY = mode & PUT_MIRROR_Y;
    const int rowSize = GetRowSize();
    for (int row = 0; row < h; ++row) {
        const int iy = mirrorY ? height_ - 1 - (sy + row) : sy + row;
        const uint8_t* src = pixels_.data() + size_t(iy) * rowSize;
        uint8_t* dst = page.GetPixels() + ptrdiff_t(py + row) * page.GetPitch() + ptrdiff_t(px) * bpp;
        for (int i = 0; i < w; ++i, dst += bpp) {
            const int ix = mirrorX ? width_ - 1 - (sx + i) : sx + i;
            const uint32_t v = ReadPix(src + ix * bpp, bpp);
            // The mirror flags are the only part of the mode used here; pixels are copied without
            // blending.
            if (v != key) WritePix(dst, bpp, v);
        }
    }
}
