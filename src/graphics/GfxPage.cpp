/*
 * Draws pixels, lines and boxes into a page's own memory at 1 to 32 bits per pixel and hands the
 * result to the platform for display. Coordinates get the page origin added unless they are
 * absolute, are cut to the clip rectangle, and end in PutPixel, HLine or a whole-row fill. Writing
 * also marks tiles in two separate records: one lets PutBackdrop repaint only what was drawn over,
 * the other tells the platform what changed since the last presentation. CWinGPage and
 * CDirectXPage choose the storage depth, keep a colour table and present through PresentablePixels
 * and TakeChanges. A page needs a successful Create before it has pixels.
 */
#include "graphics/GfxPage.h"

#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "platform/PageFit.h"
#include "platform/Script.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// ------------------------------------------------------------------ CGfxPage

CGfxPage::~CGfxPage() = default;

// Without a colour table there is nothing to store or return, so both palette calls do nothing
// here.
void CGfxPage::SetPalette(const CPalette&) {}
void CGfxPage::GetPalette(CPalette&) const {}
uint32_t CGfxPage::IndexColor(int index) const {
    // A page without a colour table shows indices as grey.
    const uint32_t c = uint32_t(index) & 0xFF;
    // The index is repeated in all three channels: 0x40 becomes 0x404040.
    return (c << 16) | (c << 8) | c;
}

// Leaves an empty page whose clip runs from 0 to -1, so every coordinate fails the clip test. Both
// tile records are set to "all", because marks made for the old memory say nothing about the next
// one.
void CGfxPage::Release() {
    TouchAll();
    backdrop_ = nullptr;
    memory_.reset();
    pixels_ = nullptr;
    width_ = height_ = pitch_ = 0;
    clipLeft_ = clipTop_ = 0;
    clipRight_ = clipBottom_ = -1;
}

// The old page is released before the size is checked, so a rejected size leaves the page empty
// rather than as it was. On success the clip covers the whole page.
bool CGfxPage::SetGeometry(int width, int height, int depth) {
    Release();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    depth_ = depth;
    width_ = width;
    height_ = height;
    // Rows are padded to a multiple of four bytes: a row of 15 bytes takes 16. Row addresses
    // therefore have to be computed with pitch_, not from the width.
    pitch_ = (pixfmt::LineSizeForDepth(depth, width) + 3) & ~3;
    // The array comes zero-filled, so a new page starts with every pixel 0. Widening before the
    // multiplication keeps the product out of int range limits.
    memory_ = std::make_unique<uint8_t[]>(size_t(pitch_) * size_t(height_));
    pixels_ = memory_.get();
    clipLeft_ = clipTop_ = 0;
    clipRight_ = width_ - 1;
    clipBottom_ = height_ - 1;
    return true;
}

// Takes a native value, not RGB; bits beyond the depth are dropped, except at 1 bit, where any
// non-zero value sets the pixel.
void CGfxPage::PutPixel(int x, int y, uint32_t value, bool absolute) {
    if (!absolute) {
        x += OriginX;
        y += OriginY;
    }
    // The null test is needed beside the clip test: SetClip on an empty page yields the clip 0 to
    // 0, which would let pixel (0, 0) through.
    if (x < clipLeft_ || x > clipRight_ || y < clipTop_ || y > clipBottom_ || !pixels_) return;
    // Marked only after the clip test, so a rejected pixel does not cause a tile to be repainted
    // or presented.
    Touch(x, y, x, y);
    uint8_t* row = pixels_ + ptrdiff_t(y) * pitch_;
    switch (depth_) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 10 lies in byte 1 with bit 0x80 >> 2 = 0x20.
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (value) row[x >> 3] |= bit; else row[x >> 3] &= uint8_t(~bit);
        break;
    }
    case 4: {
        // Two pixels share a byte, the even x in the high half, and the other half must be kept.
        uint8_t& b = row[x >> 1];
        if (x & 1) b = uint8_t((b & 0xF0) | (value & 0x0F));
        else b = uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
        break;
    }
    case 8: row[x] = uint8_t(value); break;
    case 15:
    case 16: pix::Write16(row + x * 2, value); break;
    case 24: pix::Write24(row + x * 3, value); break;
    case 32: pix::Write32(row + x * 4, value); break;
    default: DebugLog("CGfxPage::PutPixel unsupported depth %d\n", depth_); break;
    }
}

// Always adds the origin and is bounded by the page, not by the clip, so pixels outside the clip
// can still be read. Outside the page the result is 0, which cannot be told from a pixel of value
// 0.
uint32_t CGfxPage::GetPixel(int x, int y) const {
    x += OriginX;
    y += OriginY;
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !pixels_) return 0;
    const uint8_t* row = pixels_ + ptrdiff_t(y) * pitch_;
    switch (depth_) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 15:
    case 16: return pix::Read16(row + x * 2);
    case 24: return pix::Read24(row + x * 3);
    case 32: return pix::Read32(row + x * 4);
    default: DebugLog("CGfxPage::GetPixel unsupported depth %d\n", depth_); return 0;
    }
}

namespace {

// Fills `count` pixels of `bpp` bytes with the little-endian `value`. A 48-byte
// block holds whole pixels of every size (2, 3 and 4 bytes); it is built
// once, kept in three vector registers and stored 96 bytes a step (copies from
// the block itself would be loaded again on every step, since the stores
// could alias it).
void FillPixels(uint8_t* p, size_t count, uint32_t value, int bpp) {
    typedef uint8_t V16 __attribute__((vector_size(16)));
    constexpr size_t kBlock = 48;
    uint8_t block[kBlock];
    // With 3-byte pixels the pattern meets a 16-byte boundary only after 48 bytes, so the whole
    // block is built pixel by pixel; 2 and 4 bytes repeat within 16.
    const size_t period = bpp == 3 ? kBlock : 16;
    for (size_t at = 0; at < period; at += size_t(bpp))
        for (int k = 0; k < bpp; ++k) block[at + size_t(k)] = uint8_t(value >> (8 * k));
    for (size_t at = period; at < kBlock; at += period) std::memcpy(block + at, block, period);
    V16 a, b, c;
    std::memcpy(&a, block, 16);
    std::memcpy(&b, block + 16, 16);
    std::memcpy(&c, block + 32, 16);
    size_t bytes = count * size_t(bpp);
    for (; bytes >= 2 * kBlock; bytes -= 2 * kBlock, p += 2 * kBlock) {
        std::memcpy(p, &a, 16);
        std::memcpy(p + 16, &b, 16);
        std::memcpy(p + 32, &c, 16);
        std::memcpy(p + 48, &a, 16);
        std::memcpy(p + 64, &b, 16);
        std::memcpy(p + 80, &c, 16);
    }
    if (bytes >= kBlock) {
        std::memcpy(p, &a, 16);
        std::memcpy(p + 16, &b, 16);
        std::memcpy(p + 32, &c, 16);
        bytes -= kBlock;
        p += kBlock;
    }
    // The steps before wrote multiples of 48 bytes, so the rest starts on a pixel boundary and the
    // block's beginning fits. For 50 pixels of 3 bytes: 150 bytes, 96 in the loop, 48 in the
    // single step, and 6 here.
    std::memcpy(p, block, bytes);
}

}  // namespace

// Both ends are included and may come in either order. The origin is added once at the top; the
// PutPixel calls below pass absolute coordinates so that it is not added again.
void CGfxPage::HLine(int x1, int x2, int y, uint32_t value, bool absolute) {
    if (!absolute) {
        x1 += OriginX;
        x2 += OriginX;
        y += OriginY;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (x2 < clipLeft_ || x1 > clipRight_ || y < clipTop_ || y > clipBottom_ || !pixels_) return;
    x1 = std::max(x1, clipLeft_);
    x2 = std::min(x2, clipRight_);
    if (x1 == x2) {
        PutPixel(x1, y, value, true);
        return;
    }
    // The full span is marked before the cases below move x1 and x2 inwards.
    Touch(x1, y, x2, y);
    uint8_t* row = pixels_ + ptrdiff_t(y) * pitch_;
    switch (depth_) {
    case 1: {
        // Partial bytes pixel by pixel, whole bytes in one go.
        while (x1 <= x2 && (x1 & 7)) PutPixel(x1++, y, value, true);
        while (x1 <= x2 && ((x2 + 1) & 7)) PutPixel(x2--, y, value, true);
        // For x1 = 3 and x2 = 20 the loops draw 3 to 7 and 20 down to 16, leaving 8 to 15: one
        // byte at row + 1.
        if (x1 <= x2) std::memset(row + (x1 >> 3), value ? 0xFF : 0x00, size_t((x2 - x1 + 1) >> 3));
        break;
    }
    case 4: {
        if (x1 & 1) PutPixel(x1++, y, value, true);
        if (!(x2 & 1)) PutPixel(x2--, y, value, true);
        // Times 17 copies the low half into the high one: 0x0A becomes 0xAA. For x1 = 3 and x2 = 8
        // the end pixels are drawn singly and 4 to 7 are two bytes at row + 2.
        if (x1 <= x2) std::memset(row + (x1 >> 1), int((value & 0x0F) * 17), size_t((x2 - x1 + 1) >> 1));
        break;
    }
    case 8: std::memset(row + x1, int(value & 0xFF), size_t(x2 - x1 + 1)); break;
    case 15:
    case 16: FillPixels(row + x1 * 2, size_t(x2 - x1 + 1), value, 2); break;
    case 24: FillPixels(row + x1 * 3, size_t(x2 - x1 + 1), value, 3); break;
    case 32: FillPixels(row + x1 * 4, size_t(x2 - x1 + 1), value, 4); break;
    default: DebugLog("CGfxPage::HLine unsupported depth %d\n", depth_); break;
    }
}

// Includes both end points. Clipping is left to PutPixel and HLine, so the slope does not change
// when part of the line lies outside the clip.
void CGfxPage::Line(int x1, int y1, int x2, int y2, uint32_t value, bool absolute) {
    if (!absolute) {
        x1 += OriginX;
        x2 += OriginX;
        y1 += OriginY;
        y2 += OriginY;
    }
    if (x1 == x2 && y1 == y2) {
        PutPixel(x1, y1, value, true);
        return;
    }
    if (y1 == y2) {
        HLine(x1, x2, y1, value, true);
        return;
    }
    if (x1 == x2) {
        if (y1 > y2) std::swap(y1, y2);
        for (int y = y1; y <= y2; ++y) PutPixel(x1, y, value, true);
        return;
    }
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int x = x1, y = y1, error = 0;
    // Steps along the longer axis and moves on the other one whenever the summed error reaches the
    // longer length. From (0, 0) to (4, 2) this draws (0, 0), (1, 0), (2, 1), (3, 1), (4, 2). The
    // error starts at 0 and not at half, so the same line drawn from its other end can cover
    // different pixels.
    if (dy < dx) {
        for (int i = 0; i <= dx; ++i) {
            PutPixel(x, y, value, true);
            error += dy;
            x += sx;
            if (error >= dx) {
                y += sy;
                error -= dx;
            }
        }
    } else {
        for (int i = 0; i <= dy; ++i) {
            PutPixel(x, y, value, true);
            error += dx;
            y += sy;
            if (error >= dy) {
                x += sx;
                error -= dy;
            }
        }
    }
}

void CGfxPage::FillBox(int x1, int y1, int x2, int y2, uint32_t value, bool absolute) {
    if (!absolute) {
        x1 += OriginX;
        x2 += OriginX;
        y1 += OriginY;
        y2 += OriginY;
    }
    if (y1 > y2) std::swap(y1, y2);
    // Rows outside the clip draw nothing; skipping them keeps huge boxes cheap.
    y1 = std::max(y1, clipTop_);
    // If the box misses the clip vertically, y1 ends up above y2 and neither the fast fill nor the
    // loop runs.
    y2 = std::min(y2, clipBottom_);
    // 15 / 8 would give 1, but 15-bit pixels take two bytes.
    const int bpp = depth_ == 15 ? 2 : depth_ / 8;
    // One fill across rows is right only if the box and the clip span the full width and the rows
    // have no padding. At 16 bits a width of 641 has rows of 1282 bytes with a pitch of 1284, so
    // it goes row by row.
    if (std::min(x1, x2) <= 0 && std::max(x1, x2) >= width_ - 1 && clipLeft_ == 0 && clipRight_ == width_ - 1 &&
        width_ > 1 && depth_ >= 8 && ptrdiff_t(pitch_) == ptrdiff_t(width_) * bpp && pixels_ && y1 <= y2) {
        // Whole rows without gaps between them (a cleared page): one fill.
        Touch(0, y1, width_ - 1, y2);
        uint8_t* start = pixels_ + ptrdiff_t(y1) * pitch_;
        const size_t count = size_t(width_) * size_t(y2 - y1 + 1);
        if (bpp == 1) std::memset(start, int(value & 0xFF), count);
        else FillPixels(start, count, value, bpp);
        return;
    }
    for (int y = y1; y <= y2; ++y) HLine(x1, x2, y, value, true);
}

// Draws the outline only. The corners are written twice with the same value, which changes
// nothing.
void CGfxPage::Box(int x1, int y1, int x2, int y2, uint32_t value) {
    HLine(x1, x2, y1, value);
    HLine(x1, x2, y2, value);
    Line(x1, y1, x1, y2, value);
    Line(x2, y1, x2, y2, value);
}

// Takes absolute page coordinates and cuts them to the page. Code that writes pixels_ directly has
// to call this, or PutBackdrop leaves the drawing standing and the presentation is told nothing of
// it.
void CGfxPage::Touch(int x1, int y1, int x2, int y2) const {
    if (touchedAll_ && presentAll_) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    if (x1 > x2 || y1 > y2) return;
    const int first = x1 / kTileW, last = x2 / kTileW;
    // Sets the bits first to last: for columns 2 to 4, all ones shifted right by 61 give 0b111,
    // moved up by 2. A row of tiles is one 64-bit word, so columns must stay below 64; pages for
    // which Tiled fails keep both "all" flags and return above.
    const uint64_t tiles = (~uint64_t(0) >> (63 - (last - first))) << first;
    for (int row = y1 / kTileH; row <= y2 / kTileH; ++row) {
        if (!touchedAll_) touched_[size_t(row)] |= tiles;
        if (!presentAll_) sincePresent_[size_t(row)] |= tiles;
    }
}

// For changes that cannot be tied to tiles. The flags also keep Touch away from the record vectors
// until PutBackdrop or TakeChanges has sized them.
void CGfxPage::TouchAll() const {
    touchedAll_ = true;
    presentAll_ = true;
}

// Hands over the record and starts a new one, so call it once per presentation: a second call
// would report only what was drawn in between. While presentAll_ is set, no tile sizes or rows are
// filled in.
platform::PageChanges CGfxPage::TakeChanges() const {
    platform::PageChanges changes;
    changes.source = this;
    if (!presentAll_) {
        changes.tileW = kTileW;
        changes.tileH = kTileH;
        changes.rows = sincePresent_;
    }
    // Only 15/16-bit pages are presented pixel for pixel as they are drawn
    // (a colour table changes every pixel without drawing).
    sincePresent_.assign(size_t((height_ + kTileH - 1) / kTileH), 0);
    presentAll_ = (depth_ != 15 && depth_ != 16) || !Tiled(width_);
    return changes;
}

// Paints a full-page image, or just repairs the tiles drawn over since the previous call with the
// same image. The shortcut needs an opaque image and a page with full clip and zero origin, since
// otherwise old drawing could remain visible.
void CGfxPage::PutBackdrop(CImage& image) {
    const bool whole = OriginX == 0 && OriginY == 0 && clipLeft_ == 0 && clipTop_ == 0 &&
                       clipRight_ == width_ - 1 && clipBottom_ == height_ - 1 && image.GetWidth() >= width_ &&
                       image.GetHeight() >= height_ && image.IsOpaque();
    if (!whole) {
        // Not a backdrop that hides all of the page: drawn as any image.
        image.PutImage(*this, 0, 0, PUT_AUTO);
        // The page no longer holds a known backdrop, so the next call has to paint in full.
        backdrop_ = nullptr;
        return;
    }
    // Each condition guards against stale pixels: lost tile marks, another image, changed image
    // content, new page memory, or a different depth.
    const bool kept = !touchedAll_ && backdrop_ == &image && backdropSerial_ == image.Serial() &&
                      backdropPixels_ == pixels_ && image.GetDepth() == depth_;
    if (!kept) {
        image.PutImage(*this, 0, 0, PUT_AUTO);
    } else {
        // Each run of touched tiles in a row of tiles goes back in one piece.
        for (size_t row = 0; row < touched_.size(); ++row) {
            const int top = int(row) * kTileH, bottom = std::min(top + kTileH, height_) - 1;
            platform::ForEachRun(touched_[row], [&](int first, int count) {
                // The clip limits the image to the run: tiles 2 to 4 cover columns 2 * kTileW to 5
                // * kTileW - 1, cut at the page edge.
                SetClip(first * kTileW, top, std::min((first + count) * kTileW, width_) - 1, bottom);
                image.PutImage(*this, 0, 0, PUT_AUTO);
            });
        }
        // Four times -1 restores the full clip, which is what it was on entry, as the test for a
        // whole backdrop demands.
        SetClip(-1, -1, -1, -1);
    }
    // Drawing the image may have converted it to the page's depth.
    backdrop_ = &image;
    backdropSerial_ = image.Serial();
    backdropPixels_ = pixels_;
    // Cleared after the drawing, so that marks from painting the backdrop itself do not count as
    // damage. The presentation record stays, because these pixels have yet to be shown.
    touched_.assign(size_t((height_ + kTileH - 1) / kTileH), 0);
    touchedAll_ = !Tiled(width_);
}

// Takes absolute, inclusive edges in either order; -1 four times means the whole page. Edges are
// clamped one by one: on a page 640 wide, -10 to 700 becomes 0 to 639, and 700 to 800 becomes the
// single column 639, not an empty clip.
void CGfxPage::SetClip(int left, int top, int right, int bottom) {
    if (left == -1 && top == -1 && right == -1 && bottom == -1) {
        left = top = 0;
        right = width_ - 1;
        bottom = height_ - 1;
    }
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int maxX = std::max(width_ - 1, 0), maxY = std::max(height_ - 1, 0);
    clipLeft_ = std::clamp(left, 0, maxX);
    clipRight_ = std::clamp(right, 0, maxX);
    clipTop_ = std::clamp(top, 0, maxY);
    clipBottom_ = std::clamp(bottom, 0, maxY);
}

// Pages of 8 bits and less get 0, since no palette search is done here; their callers pass indices
// to the drawing methods.
uint32_t CGfxPage::ToNative(uint32_t rgb) const {
    switch (depth_) {
    case 15: return pix::Pack555(rgb);
    case 16: return pix::Pack565(rgb);
    case 24:
    case 32: return rgb;
    default: return 0;
    }
}

// Returns the page's own memory when its format already matches, otherwise a converted copy in
// scratch. The result is therefore valid only until the page is released or scratch changes, and
// pitch must be used with it. The caller checks that the page has pixels.
const uint8_t* CGfxPage::PresentablePixels(platform::PixelLayout layout, std::vector<uint8_t>& scratch,
                                           int& pitch) const {
    const bool want565 = layout == platform::PixelLayout::RGB565;
    if ((depth_ == 16 && want565) || (depth_ == 15 && !want565)) {
        pitch = pitch_;
        return pixels_;
    }
    pitch = width_ * 2;
    scratch.resize(size_t(pitch) * size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = pixels_ + ptrdiff_t(y) * pitch_;
        uint8_t* out = scratch.data() + ptrdiff_t(y) * pitch;
        for (int x = 0; x < width_; ++x) {
            uint32_t rgb = 0;
            switch (depth_) {
            case 1: rgb = IndexColor((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: rgb = IndexColor((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)); break;
            case 8: rgb = IndexColor(row[x]); break;
            case 15: rgb = pix::Unpack555(pix::Read16(row + x * 2)); break;
            case 16: rgb = pix::Unpack565(pix::Read16(row + x * 2)); break;
            case 24: rgb = pix::Read24(row + x * 3); break;
            // Only the low three bytes are colour here; the fourth is left out.
            case 32: rgb = pix::Read24(row + x * 4); break;
            default: break;
            }
            pix::Write16(out + x * 2, want565 ? pix::Pack565(rgb) : pix::Pack555(rgb));
        }
    }
    return scratch.data();
}

// ------------------------------------------------------------------ CWinGPage

CWinGPage::CWinGPage() = default;

// An unsupported depth returns before anything is released, so the old page survives; a size that
// SetGeometry rejects empties it. Zero sides become 1, negative ones are rejected.
bool CWinGPage::Create(int width, int height, int depth) {
    switch (depth) {
    case 1: case 4: case 8: case 15: case 16: case 24: case 32: break;
    default:
        DebugLog("CWinGPage::Create Unsupported Bit Depth %d.", depth);
        return false;
    }
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    pixelFlags_ = 0;
    // The windowed page stores 5-5-5 pixels for both 15 and 16 bits.
    if (depth == 15 || depth == 16) {
        pixelFlags_ = kFlagDib16;
        depth = 15;
    }
    return SetGeometry(width, height, depth);
}

void CWinGPage::SetPalette(const CPalette& palette) {
    if (depth_ > 8 || depth_ <= 0) return;
    // Bounded by both the depth and the palette: a 4-bit page takes at most 16 colours, and a
    // shorter palette leaves the remaining entries as they were.
    const int count = std::min(1 << depth_, palette.GetCount());
    for (int i = 0; i < count; ++i) {
        const uint32_t c = palette.GetRGB(i);
        colors_[i * 3] = uint8_t(c >> 16);
        colors_[i * 3 + 1] = uint8_t(c >> 8);
        colors_[i * 3 + 2] = uint8_t(c);
    }
}

void CWinGPage::GetPalette(CPalette& palette) const {
    if (depth_ > 8 || depth_ <= 0) return;
    const int count = std::min(1 << depth_, palette.GetCount());
    for (int i = 0; i < count; ++i) palette.SetColor(i, colors_[i * 3], colors_[i * 3 + 1], colors_[i * 3 + 2]);
}

uint32_t CWinGPage::IndexColor(int index) const {
    const uint8_t* e = colors_ + (index & 0xFF) * 3;
    return (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
}

// Create stores 15 and 16 bits as 5-5-5, so those pages are presented without conversion; other
// depths go through scratch_. The stretch argument has no effect.
void CWinGPage::Blit(bool /*stretch*/) {
    if (!pixels_) return;
    int pitch = 0;
    const uint8_t* shown = PresentablePixels(platform::PixelLayout::RGB555, scratch_, pitch);
    platform::Present(shown, width_, height_, pitch, platform::PixelLayout::RGB555, TakeChanges());
}

// ------------------------------------------------------------------ CDirectXPage

CDirectXPage::~CDirectXPage() = default;

bool CDirectXPage::Create(int width, int height, int depth) {
    switch (depth) {
    case 8: case 15: case 16: case 24: case 32: break;
    default:
        DebugLog("Fehler: CDirectXPage.Create Unsupported Bit Depth.");
        return false;
    }
    pixelFlags_ = 0;
    if (depth == 15 || depth == 16) {
        // Storing the page in the display's own layout lets GFXUpdate present it without
        // converting each pixel.
        if (platform::Video().Layout(true) == platform::PixelLayout::RGB565) {
            depth = 16;
            pixelFlags_ = kFlagDisplay565;
        } else {
            depth = 15;
            pixelFlags_ = kFlagDisplay555;
        }
    }
    if (!SetGeometry(width, height, depth)) return false;
    locked_ = false;
    beginState_ = 0;
    if (depth == 8) {
        // Start-up palette: a ramp of purples until the game sets its own.
        for (int i = 0; i < 256; ++i) {
            // Four neighbouring entries share one of 64 levels: entry 200 stores 50, which
            // IndexColor turns back into 200.
            palette_[i * 3] = uint8_t(i >> 2);
            palette_[i * 3 + 1] = 0;
            palette_[i * 3 + 2] = uint8_t(i >> 2);
        }
        paletteChanged_ = true;
    }
    return true;
}

void CDirectXPage::SetPalette(const CPalette& palette) {
    const int count = std::min(256, palette.GetCount());
    for (int i = 0; i < count; ++i) {
        const uint32_t c = palette.GetRGB(i);
        palette_[i * 3] = uint8_t(c >> 16);
        palette_[i * 3 + 1] = uint8_t(c >> 8);
        palette_[i * 3 + 2] = uint8_t(c);
    }
    paletteChanged_ = true;
}

void CDirectXPage::GetPalette(CPalette& palette) const {
    const int count = std::min(256, palette.GetCount());
    for (int i = 0; i < count; ++i)
        palette.SetColor(i, palette_[i * 3] >> 2, palette_[i * 3 + 1] >> 2, palette_[i * 3 + 2] >> 2);
}

uint32_t CDirectXPage::IndexColor(int index) const {
    // The stored palette has 6-bit channels.
    const uint8_t* e = palette_ + (index & 0xFF) * 3;
    return (uint32_t((e[0] & 63) * 4) << 16) | (uint32_t((e[1] & 63) * 4) << 8) | uint32_t((e[2] & 63) * 4);
}

// Locking is only a flag: a second call succeeds without counting, so one Unlock ends it. The
// drawing methods here do not test it.
bool CDirectXPage::GFXBegin() {
    if (locked_) return true;
    if (!pixels_) {
        DebugLog("Fehler: DirectXPage.GFXBegin Irgendwas ist nicht in Ordnung.");
        return false;
    }
    locked_ = true;
    return true;
}

void CDirectXPage::Unlock() { locked_ = false; }

// Notes who took the lock: 1 means it was already held and EndDraw leaves it, 2 means it was taken
// here and EndDraw releases it. Only one state is kept, so pairs must not be nested; an inner pair
// would make the outer EndDraw leave the page locked.
bool CDirectXPage::BeginDraw() {
    if (locked_) {
        beginState_ = 1;
        return true;
    }
    if (!GFXBegin()) return false;
    beginState_ = 2;
    return true;
}

void CDirectXPage::EndDraw() {
    if (beginState_ == 2) Unlock();
    beginState_ = 0;
}

bool CDirectXPage::GFXUpdate() {
    if (!pixels_) {
        DebugLog("Fehler: DirectXPage.GFXUpdate Irgendwas ist nicht in Ordnung.");
        return false;
    }
    // The palette is applied while converting for presentation; the flag
    // only records that the picture's colours changed since the last flip.
    paletteChanged_ = false;
    // A 16-bit page is 5-6-5 and passes straight through; the other depths follow the display's
    // current layout and are converted if they differ from it.
    const platform::PixelLayout layout = pixelFlags_ == kFlagDisplay565 || depth_ == 16
                                             ? platform::PixelLayout::RGB565
                                             : platform::Video().Layout(true);
    int pitch = 0;
    const uint8_t* shown = PresentablePixels(layout, scratch_, pitch);
    platform::Present(shown, width_, height_, pitch, layout, TakeChanges());
    return true;
}
