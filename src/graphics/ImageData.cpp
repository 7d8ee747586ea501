/*
 * Holds a picture in one of several pixel formats and converts it in place from one format to
 * another. The size helpers turn a format into bits and bytes, and creation, attachment and
 * addressing all build on them. Pixels sit either in a buffer the image owns or in memory it was
 * merely attached to; the pixel pointer serves both, while the owner pointer is set only for the
 * first. A conversion clips the wanted rectangle, describes it as a job, runs one loop chosen by
 * source and target format into a fresh zeroed buffer, and swaps that buffer in only when the pair
 * is supported.
 */
#include "graphics/ImageData.h"

#include "util/DebugLog.h"

#include <algorithm>
#include <cstring>

namespace pixfmt {

// Several formats share a depth, so the way back through FromDepth loses information: ARGB4444
// gives 16, which returns as RGB565. RGB555 reports 15 although its pixels fill two bytes.
int Depth(int format) {
    switch (format) {
    case Indexed8: case Alpha8: return 8;
    case ARGB1555: case RGB565: case ARGB4444: return 16;
    case RGB555: return 15;
    case RGB24: return 24;
    case XRGB32: case ARGB32: return 32;
    case Indexed4: return 4;
    case Indexed1: return 1;
    case Indexed2: return 2;
    default: return 0;
    }
}

int FromDepth(int depth) {
    switch (depth) {
    case 1: return Indexed1;
    case 2: return Indexed2;
    case 4: return Indexed4;
    case 8: return Indexed8;
    case 15: return RGB555;
    case 16: return RGB565;
    case 24: return RGB24;
    case 32: return XRGB32;
    default: return None;
    }
}

// Returns 0 for the formats that pack several pixels into a byte as well as for unknown ones, so
// callers must treat 0 as "work in bits" or "no size", not as a usable step.
int BytesPerPixel(int format) {
    switch (format) {
    case Indexed8: case Alpha8: return 1;
    case ARGB1555: case RGB555: case RGB565: case ARGB4444: return 2;
    case RGB24: return 3;
    case XRGB32: case ARGB32: return 4;
    default: return 0;
    }
}

// Packed formats round up to whole bytes: 5 pixels of Indexed4 take 3 bytes, 9 of Indexed1 take 2.
// An unknown format gives 0, which makes Create allocate nothing.
int LineSize(int format, int width) {
    if (width <= 0) return 0;
    switch (format) {
    case Indexed4: return (width + 1) / 2;
    case Indexed1: return (width + 7) / 8;
    case Indexed2: return (width + 3) / 4;
    default: return BytesPerPixel(format) * width;
    }
}

int LineSizeForDepth(int depth, int width) {
    if (width <= 0) return 0;
    // Depth 15 is stored in 16-bit words. Without this step a row of 10 pixels would come out as
    // 19 bytes instead of 20.
    if (depth == 15) depth = 16;
    return (depth * width + 7) / 8;
}

}  // namespace pixfmt

using namespace pixfmt;

// Makes a deep copy that owns its pixels even when the source was only attached to its memory.
// Rows are packed tightly, so the source's padding is not carried over. If the source has a size
// but no pixels, the copy stays zeroed; if it is empty or Create refuses its size, only the
// format, palette and key are taken.
CImageData::CImageData(const CImageData& other) {
    if (other.width_ > 0 && other.height_ > 0 && Create(other.width_, other.height_, other.format_, 0)) {
        const int line = std::min(lineSize_, other.pitch_);
        for (int row = 0; row < height_ && other.pixels_; ++row)
            std::memcpy(pixels_ + size_t(row) * pitch_, other.pixels_ + size_t(row) * other.pitch_, line);
    } else {
        format_ = other.format_;
    }
    // Must come after Create, which installs a default palette for indexed formats; this replaces
    // it with the source's colours, or with none.
    palette_ = other.palette_ ? std::make_unique<CPalette>(*other.palette_) : nullptr;
    colorKey_ = other.colorKey_;
    useColorKey_ = other.useColorKey_;
}

CImageData::~CImageData() = default;

// Attached memory is just forgotten here, because only owned_ releases anything. The dimensions
// and format stay, so a caller has to set them anew or supply new pixels.
void CImageData::FreePixels() {
    owned_.reset();
    pixels_ = nullptr;
}

// The old pixels are gone even when the size is refused; in that case the sizes become 0 while
// format and palette stay. A width or height of 0 is accepted and returns true without a buffer,
// so success does not promise a non-null pixel pointer.
bool CImageData::Create(int width, int height, int format, int pitch) {
    FreePixels();
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        width_ = height_ = pitch_ = lineSize_ = 0;
        return false;
    }
    width_ = width;
    height_ = height;
    format_ = format;
    lineSize_ = LineSize(format, width);
    // A requested pitch can add padding but never cut a row short: for 5 pixels of Indexed4, a
    // pitch of 2 is raised to 3.
    pitch_ = pitch > 0 ? std::max(pitch, lineSize_) : lineSize_;
    const size_t size = size_t(pitch_) * size_t(height_);
    if (size > 0) {
        owned_ = std::make_unique<uint8_t[]>(size);  // value-initialised: zeroed
        pixels_ = owned_.get();
    }
    palette_.reset();
    // The palette gets as many entries as the index bits can address: 16, 4 or 2 for the packed
    // formats. Direct colour formats are left without one.
    switch (format) {
    case Indexed8: palette_ = std::make_unique<CPalette>(); break;
    case Indexed4: palette_ = std::make_unique<CPalette>(); palette_->Resize(16); break;
    case Indexed2: palette_ = std::make_unique<CPalette>(); palette_->Resize(4); break;
    case Indexed1: palette_ = std::make_unique<CPalette>(); palette_->Resize(2); break;
    default: break;
    }
    return true;
}

// The image borrows the memory and never frees it, so it must outlive its use here. Nothing is
// checked against its real size. A pitch of 0 means tightly packed rows; any other value is taken
// as given.
void CImageData::Attach(int width, int height, int pitch, int format, uint8_t* memory) {
    FreePixels();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    format_ = format;
    lineSize_ = LineSize(format, width_);
    pitch_ = pitch != 0 ? pitch : lineSize_;
    pixels_ = memory;
}

uint8_t* CImageData::GetRowAddress(int row) const {
    if (!pixels_) return nullptr;
    // A row outside the image yields the first row instead of null, so a non-null result does not
    // prove that the row exists.
    if (row < 0 || row >= height_) row = 0;
    return pixels_ + ptrdiff_t(row) * pitch_;
}

uint8_t* CImageData::GetPixelAddress(int x, int y) const {
    if (!pixels_) return nullptr;
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return pixels_;
    const int bpp = BytesPerPixel(format_);
    // For packed formats this is the byte that holds the pixel, and the caller must still pick out
    // the bits: x = 5 in Indexed4 gives 5 * 4 / 8 = 2, the byte shared by pixels 4 and 5.
    const ptrdiff_t offset = bpp ? ptrdiff_t(x) * bpp : ptrdiff_t(x) * Depth(format_) / 8;
    return pixels_ + ptrdiff_t(y) * pitch_ + offset;
}

// ------------------------------------------------------------------ conversion

namespace {

// One rectangle copy. Sizes count pixels, pitches count bytes, and the two pitches are
// independent, so source and target may be padded differently. The pointers may be null only when
// width or height is 0.
struct Job {
    const uint8_t* src;  // first byte of the rectangle
    int srcPitch;
    uint8_t* dst;
    int dstPitch;
    int width, height;
};

// One loop per pair: `f` converts the pixel at s into d.
template <int SB, int DB, class F>
void Rows(const Job& job, F f) {
    // Each row starts again from the base pointer, so padding is skipped whatever the pixel sizes
    // are. SB and DB must match what f reads and writes; bytes that f leaves alone keep the zero
    // of the new buffer.
    for (int row = 0; row < job.height; ++row) {
        const uint8_t* s = job.src + ptrdiff_t(row) * job.srcPitch;
        uint8_t* d = job.dst + ptrdiff_t(row) * job.dstPitch;
        for (int i = 0; i < job.width; ++i, s += SB, d += DB) f(s, d);
    }
}

// Indexed sources: `index(row, i)` yields the palette index of pixel i.
template <int DB, class I, class F>
void IndexRows(const Job& job, I index, F f) {
    // The source pointer stays at the row start and the reader gets the pixel number, because a
    // packed pixel has no byte address of its own.
    for (int row = 0; row < job.height; ++row) {
        const uint8_t* s = job.src + ptrdiff_t(row) * job.srcPitch;
        uint8_t* d = job.dst + ptrdiff_t(row) * job.dstPitch;
        for (int i = 0; i < job.width; ++i, d += DB) f(index(s, i), d);
    }
}

inline void PutBGR(uint8_t* d, uint32_t rgb) { pix::Write24(d, rgb); }

inline uint32_t Rgb555(uint32_t v) {
    return (uint32_t(pix::Widen5((v >> 10) & 0x1F)) << 16) | (uint32_t(pix::Widen5((v >> 5) & 0x1F)) << 8) |
           uint32_t(pix::Widen5(v & 0x1F));
}

// Expands palette indices to the target format. pal must cover every index the source can hold,
// since it is not range checked here; the caller passes 256 entries. A false return means the pair
// is not supported and nothing was written.
bool ConvertIndexed(int from, int to, const Job& job, const uint32_t* pal, bool useKey, uint16_t key555) {
    auto idx8 = [](const uint8_t* s, int i) { return int(s[i]); };
    // The left pixel is in the high half: byte 0xA3 holds index 10, then 3. The one-bit reader
    // likewise starts at the top bit, so 0x80 sets pixel 0.
    auto idx4 = [](const uint8_t* s, int i) { return int((s[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F); };
    auto idx1 = [](const uint8_t* s, int i) { return int((s[i >> 3] >> (7 - (i & 7))) & 1); };
    auto run = [&](auto index) -> bool {
        const uint8_t fourth = from == Indexed8 ? 0 : 255;
        switch (to) {
        case Indexed8:
            if (from == Indexed8) return false;
            // Indices are copied unchanged, so they keep their meaning only because ConvertSelfTo
            // installs a palette with the same colours afterwards.
            IndexRows<1>(job, index, [](int c, uint8_t* d) { d[0] = uint8_t(c); });
            return true;
        case ARGB1555:
            if (from != Indexed8) return false;
            // Without a key every pixel counts as opaque.
            IndexRows<2>(job, index, [&](int c, uint8_t* d) {
                // The key is compared after packing to 15 bits, so every palette colour that packs
                // to the same value as the key counts as transparent. Such a pixel keeps its
                // colour and just does not get the 0x8000 alpha bit.
                const uint16_t v = pix::Pack555(pal[c]);
                pix::Write16(d, (useKey && v == key555) ? v : (v | 0x8000));
            });
            return true;
        case RGB555:
            IndexRows<2>(job, index, [&](int c, uint8_t* d) { pix::Write16(d, pix::Pack555(pal[c])); });
            return true;
        case RGB565:
            IndexRows<2>(job, index, [&](int c, uint8_t* d) { pix::Write16(d, pix::Pack565(pal[c])); });
            return true;
        case RGB24:
            IndexRows<3>(job, index, [&](int c, uint8_t* d) { PutBGR(d, pal[c]); });
            return true;
        case XRGB32:
            IndexRows<4>(job, index, [&](int c, uint8_t* d) { PutBGR(d, pal[c]); d[3] = fourth; });
            return true;
        case ARGB32:
            if (from != Indexed8) return false;
            IndexRows<4>(job, index, [&](int c, uint8_t* d) { PutBGR(d, pal[c]); d[3] = 255; });
            return true;
        default:
            return false;
        }
    };
    switch (from) {
    case Indexed8: return run(idx8);
    case Indexed4: return run(idx4);
    case Indexed1: return run(idx1);
    default: return false;
    }
}

// Handles sources that carry colour or alpha in the pixel itself. The key arrives as an RGB value
// and is prepared in 15-bit and 24-bit form, to suit the precision each pair compares at.
bool ConvertDirect(int from, int to, const Job& job, bool useKey, uint32_t key) {
    const uint16_t key555 = pix::Pack555(key);
    const uint32_t key24 = key & 0xFFFFFF;
    // Both formats are folded into one number, which tells the pairs apart as long as format codes
    // stay below 16. A new pair needs its own case, as all others end in false.
    switch (from * 16 + to) {
    case ARGB1555 * 16 + ARGB1555:
    case RGB555 * 16 + ARGB1555:
        if (!useKey) {
            Rows<2, 2>(job, [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; d[1] = s[1]; });
        } else {
            Rows<2, 2>(job, [&](const uint8_t* s, uint8_t* d) {
                const uint16_t v = pix::Read16(s);
                // The old alpha bit is masked off before the comparison, so it cannot hide a key
                // pixel. Key pixels become 0 altogether, colour included, and all others become
                // opaque whatever their alpha bit was.
                pix::Write16(d, (v & 0x7FFF) == key555 ? 0 : (v | 0x8000));
            });
        }
        return true;
    case RGB555 * 16 + RGB565:
        Rows<2, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Convert555To565(pix::Read16(s))); });
        return true;
    case RGB555 * 16 + RGB24:
        Rows<2, 3>(job, [](const uint8_t* s, uint8_t* d) { PutBGR(d, Rgb555(pix::Read16(s))); });
        return true;
    case RGB555 * 16 + XRGB32:
        // The fourth byte is not written and stays 0 from the zeroed target buffer; the ARGB32
        // case below has to set it to 255 itself.
        Rows<2, 4>(job, [](const uint8_t* s, uint8_t* d) { PutBGR(d, Rgb555(pix::Read16(s))); });
        return true;
    case RGB555 * 16 + ARGB32:
        Rows<2, 4>(job, [](const uint8_t* s, uint8_t* d) { PutBGR(d, Rgb555(pix::Read16(s))); d[3] = 255; });
        return true;
    case RGB555 * 16 + ARGB4444:
        Rows<2, 2>(job, [](const uint8_t* s, uint8_t* d) {
            const uint16_t v = pix::Read16(s);
            // Dropping the lowest bit takes each channel from 5 bits to 4: 31 becomes 15, so white
            // 0x7FFF turns into 0xFFFF with the full alpha nibble.
            const int r = ((v >> 10) & 0x1F) >> 1, g = ((v >> 5) & 0x1F) >> 1, b = (v & 0x1F) >> 1;
            pix::Write16(d, 0xF000 | (r << 8) | (g << 4) | b);
        });
        return true;
    case RGB565 * 16 + RGB555:
        Rows<2, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Convert565To555(pix::Read16(s))); });
        return true;
    case RGB24 * 16 + ARGB1555:
        // The key always marks the transparent pixels here, use key or not.
        Rows<3, 2>(job, [&](const uint8_t* s, uint8_t* d) {
            const uint16_t v = pix::Pack555(pix::Read24(s));
            pix::Write16(d, v == key555 ? v : (v | 0x8000));
        });
        return true;
    case RGB24 * 16 + RGB555:
        Rows<3, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Pack555(pix::Read24(s))); });
        return true;
    case RGB24 * 16 + RGB565:
        Rows<3, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Pack565(pix::Read24(s))); });
        return true;
    case RGB24 * 16 + XRGB32:
        Rows<3, 4>(job, [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; });
        return true;
    case RGB24 * 16 + ARGB32:
        Rows<3, 4>(job, [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; });
        return true;
    case XRGB32 * 16 + ARGB1555:
    case ARGB32 * 16 + ARGB1555:
        Rows<4, 2>(job, [&](const uint8_t* s, uint8_t* d) {
            const uint32_t c = pix::Read24(s);
            const uint16_t v = pix::Pack555(c);
            pix::Write16(d, (useKey && c != key24) ? (v | 0x8000) : v);
        });
        return true;
    case XRGB32 * 16 + RGB555:
        Rows<4, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Pack555(pix::Read24(s))); });
        return true;
    case XRGB32 * 16 + RGB565:
    case ARGB32 * 16 + RGB565:
        Rows<4, 2>(job, [](const uint8_t* s, uint8_t* d) { pix::Write16(d, pix::Pack565(pix::Read24(s))); });
        return true;
    case XRGB32 * 16 + RGB24:
    case ARGB32 * 16 + RGB24:
        Rows<4, 3>(job, [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; });
        return true;
    case XRGB32 * 16 + ARGB32:
        Rows<4, 4>(job, [&](const uint8_t* s, uint8_t* d) {
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
            // The source's fourth byte carries no alpha in this format, so it is ignored and alpha
            // comes from the key alone.
            d[3] = (useKey && pix::Read24(s) == key24) ? 0 : 255;
        });
        return true;
    case XRGB32 * 16 + Alpha8:
        Rows<4, 1>(job, [&](const uint8_t* s, uint8_t* d) { d[0] = (useKey && pix::Read24(s) == key24) ? 0 : 255; });
        return true;
    case XRGB32 * 16 + ARGB4444:
        Rows<4, 2>(job, [&](const uint8_t* s, uint8_t* d) {
            const int a = (useKey && pix::Read24(s) == key24) ? 0 : 15;
            // Bytes lie in the order blue, green, red. An opaque pixel with the bytes 0x40, 0x80,
            // 0xC0 becomes 0xFC84.
            pix::Write16(d, (a << 12) | ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[0] >> 4));
        });
        return true;
    case ARGB32 * 16 + ARGB32:
        Rows<4, 4>(job, [&](const uint8_t* s, uint8_t* d) {
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
            // The key can only take alpha away; a pixel of another colour keeps the alpha it had.
            d[3] = (useKey && pix::Read24(s) == key24) ? 0 : s[3];
        });
        return true;
    case ARGB32 * 16 + Alpha8:
        Rows<4, 1>(job, [&](const uint8_t* s, uint8_t* d) { d[0] = (useKey && pix::Read24(s) == key24) ? 0 : s[3]; });
        return true;
    case ARGB32 * 16 + ARGB4444:
        Rows<4, 2>(job, [](const uint8_t* s, uint8_t* d) {
            pix::Write16(d, ((s[3] >> 4) << 12) | ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[0] >> 4));
        });
        return true;
    case Alpha8 * 16 + ARGB32:
        // Alpha alone has no colour, so the pixels become white and the coverage moves to the
        // fourth byte.
        Rows<1, 4>(job, [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = 255; d[3] = s[0]; });
        return true;
    default:
        return false;
    }
}

// The colours an indexed source draws with: its own palette, or a grey ramp
// when it has none.
void WorkingPalette(const CPalette* palette, int entries, uint32_t* out) {
    // All 256 entries are cleared first so that none is undefined when the format uses fewer. In
    // the grey ramp each index is its own level, unscaled: index 15 gives 0x0F0F0F.
    for (int i = 0; i < 256; ++i) out[i] = 0;
    for (int i = 0; i < entries; ++i) {
        if (palette && palette->GetCount() > 0)
            out[i] = palette->GetRGB(i);
        else
            out[i] = (uint32_t(i) << 16) | (uint32_t(i) << 8) | uint32_t(i);
    }
}

}  // namespace

// Converts the image in place and keeps its width and height. The chosen rectangle moves to the
// top left and the remainder stays zero: with a width of 100, x = 20 and width = 50, columns 0 to
// 49 receive source columns 20 to 69. The key is an RGB value used for this call only; the stored
// colour key is not touched.
bool CImageData::ConvertSelfTo(int format, int pitch, bool useKey, uint32_t key, int x, int y, int width,
                               int height) {
    if (format == format_) {
        // With the format unchanged there is work only if a key is to be written into alpha, as
        // for ARGB1555 and ARGB32. Formats without alpha have nowhere to record it and count as
        // done.
        if (!useKey) return true;
        if (format != ARGB1555 && format != ARGB32 && format != Alpha8 && format != ARGB4444) return true;
    }
    if (width <= 0) width = width_;
    if (height <= 0) height = height_;
    const bool subByte = format_ == Indexed4 || format_ == Indexed1 || format_ == Indexed2;
    // The index readers count pixels from the first bit of a byte, so a packed source cannot start
    // in mid-byte; its offset is dropped.
    if (subByte) x = y = 0;
    // Keep the rectangle inside the image so a careless caller cannot read
    // past the pixels.
    x = std::clamp(x, 0, width_);
    y = std::clamp(y, 0, height_);
    // This relies on x and y being clamped first, which keeps the differences from going negative:
    // in a 10-pixel row, x = 8 with width 5 leaves 2.
    width = std::min(width, width_ - x);
    height = std::min(height, height_ - y);

    // The result must still hold a whole row of the image's own width.
    const int newLine = LineSize(format, width_);
    int newPitch = pitch > 0 ? pitch : LineSize(format, width);
    newPitch = std::max(newPitch, newLine);
    const size_t newSize = size_t(newPitch) * size_t(height_);
    std::unique_ptr<uint8_t[]> temp = newSize ? std::make_unique<uint8_t[]>(newSize) : nullptr;

    Job job{pixels_ ? GetPixelAddress(x, y) : nullptr, pitch_, temp.get(), newPitch, width, height};
    // An image with a size but no pixels fails, while an empty one may still change format. Its
    // job is set to zero size so that the pair is looked up without reading anything.
    bool ok = pixels_ != nullptr || width_ == 0 || height_ == 0;
    if (!pixels_) job.width = job.height = 0;
    uint32_t pal[256];
    int palEntries = 0;
    if (ok) {
        if (format_ == Indexed8 || format_ == Indexed4 || format_ == Indexed1) {
            palEntries = format_ == Indexed8 ? 256 : (format_ == Indexed4 ? 16 : 2);
            // The colours are copied out here because the palette object is released before the
            // result's palette is built from them.
            WorkingPalette(palette_.get(), palEntries, pal);
            ok = ConvertIndexed(format_, format, job, pal, useKey, pix::Pack555(key));
        } else {
            ok = ConvertDirect(format_, format, job, useKey, key);
        }
    }
    if (!ok) {
        DebugLog("CImageData::ConvertSelfTo Unsupported Conversion %d to %d (%d,%x).\n", format_, format, int(useKey),
                 key);
        return false;
    }

    // Up to this point the image was unchanged, so a failed conversion leaves it as it was. From
    // here it owns its pixels, even if it was attached before; the attached memory itself is not
    // modified.
    FreePixels();
    palette_.reset();
    format_ = format;
    lineSize_ = LineSize(format, width_);
    pitch_ = newPitch;
    owned_ = std::move(temp);
    pixels_ = owned_.get();
    // Carries over the colours the source was drawn with, including the grey ramp if it had no
    // palette: 16 entries from Indexed4, 2 from Indexed1.
    if (format == Indexed8) {
        palette_ = std::make_unique<CPalette>();
        for (int i = 0; i < palEntries; ++i)
            palette_->SetColor(i, (pal[i] >> 16) & 0xFF, (pal[i] >> 8) & 0xFF, pal[i] & 0xFF);
    }
    return true;
}
