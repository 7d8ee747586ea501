// GIF reader and writer.

#include "graphics/GifReader.h"

#include "graphics/ImageReaderSupport.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstring>

using imagefile::Reader;

namespace {

// Codes are at most 12 bits wide, so a table holds 4096 entries at most. DecodeLzw and EncodeLzw
// both rely on this pair: the width stops growing at 12 bits, and no entry is added once the next
// free code reaches 4096. Change the two together.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;

// Joins the data sub-blocks that follow; false when they run past the end.
bool ReadSubBlocks(Reader& in, std::vector<uint8_t>* out) {
    // Each round takes one length byte and that many data bytes, so a block holds 1 to 255 bytes;
    // a zero length ends the chain and leaves the reader just behind it. The blocks are joined
    // because an LZW code may straddle two of them. A null `out` skips the data.
    for (;;) {
        if (in.Remaining() < 1) return false;
        const size_t length = in.U8();
        if (length == 0) return true;
        if (in.Remaining() < length) return false;
        if (out) {
            const size_t at = out->size();
            out->resize(at + length);
            in.Bytes(out->data() + at, length);
        } else {
            in.Skip(length);
        }
    }
}

// Both callers pass 2 << (0..7), so `entries` runs from 2 to 256. Truncated input isn't detected
// here; Load notices it later.
void ReadColorTable(Reader& in, int entries, CPalette& palette) {
    for (int i = 0; i < entries; ++i) {
        const int r = in.U8(), g = in.U8(), b = in.U8();
        palette.SetColor(i, r, g, b);
    }
}

// Row of the picture that holds the n-th stored row of an interlaced image.
int InterlacedRow(int n, int height) {
    // Four passes store rows 0, 8, 16..., then 4, 12..., then 2, 6..., then the odd ones. `n` is
    // reduced by the size of each pass until it falls inside one. With height 10 the passes hold
    // 2, 1, 2 and 5 rows, so n = 4 becomes 2, then 1, and gives row 2 + 1 * 4 = 6.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (n < rows) return start[pass] + n * step[pass];
        n -= rows;
    }
    return 0;
}

}  // namespace

namespace gif {

// The size of `out` on entry is the number of pixels wanted, and decoding stops when it is full.
// If the data or an end code comes first, the result is still true and the rest of `out` keeps
// what the caller put there. False means a code that cannot occur at its place.
bool DecodeLzw(const uint8_t* data, size_t size, int minCodeSize, std::vector<uint8_t>& out) {
    // Literals are stored as bytes, so more than 8 bits cannot be represented.
    if (minCodeSize < 1 || minCodeSize > 8) return false;
    const int clear = 1 << minCodeSize, end = clear + 1;
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t first[kMaxCodes];  // first byte of each code's string
    uint8_t stack[kMaxCodes + 1];
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = uint8_t(i);
        first[i] = uint8_t(i);
    }
    // `next` is the code the next table entry will get; `previous` is the last code read, or -1
    // right after a clear, when there is no string to extend yet.
    int codeSize = minCodeSize + 1, next = end + 1, previous = -1;
    size_t bitPos = 0, written = 0;
    const size_t totalBits = size * 8;
    while (written < out.size()) {
        if (bitPos + size_t(codeSize) > totalBits) return true;  // the data ends early
        // A code spans at most three bytes.
        const size_t at = bitPos >> 3;
        // The shift is at most 7 and a code at most 12 bits, so 19 bits of the window are enough.
        // The second and third byte are read only if they exist; the check above has already
        // ensured that the code itself lies within the data.
        uint32_t window = data[at];
        if (at + 1 < size) window |= uint32_t(data[at + 1]) << 8;
        if (at + 2 < size) window |= uint32_t(data[at + 2]) << 16;
        const int code = int((window >> (bitPos & 7)) & ((1u << codeSize) - 1));
        bitPos += size_t(codeSize);
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) return true;
        if (previous < 0) {
            if (code >= clear) return false;  // the first code after a clear must be a literal
            out[written++] = uint8_t(code);
            previous = code;
            continue;
        }
        // A valid code is in the table already or is exactly the one about to be defined. With a
        // full table nothing can be defined any more.
        if (code > next || (code == next && next >= kMaxCodes)) return false;
        int length = 0, walk = code;
        // Example with 8-bit literals: codes 256, 65, 258. When 258 arrives it is still undefined,
        // so it must be the string of 65 plus its first byte, which gives 65, 65.
        if (code == next) {
            // The code being defined right now: previous string plus its own first byte.
            stack[length++] = first[previous];
            walk = previous;
        }
        // The string comes out last byte first, hence the stack. A prefix is always an older code
        // than its entry, so the walk ends at a literal, which is the first byte of the string.
        while (walk >= clear) {
            stack[length++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[length++] = uint8_t(walk);
        // The new entry is the previous string plus the first byte of the current one, so it can
        // only be made after the walk. A full table stays as it is, and codes go on being decoded
        // with it until a clear.
        if (next < kMaxCodes) {
            prefix[next] = uint16_t(previous);
            suffix[next] = uint8_t(walk);
            first[next] = first[previous];
            ++next;
            // With 8-bit literals, filling entry 511 makes `next` 512, and the following code is
            // read with 10 bits.
            if (next == (1 << codeSize) && codeSize < kMaxCodeSize) ++codeSize;
        }
        while (length > 0 && written < out.size()) out[written++] = stack[--length];
        previous = code;
    }
    return true;
}

// Greedy matching: `current` is the code of the longest string matched so far. If it can be
// extended by the next byte, nothing is written; otherwise its code goes out and the extended
// string gets a new code. The result is the bare code stream; WriteGif adds the code size byte and
// the sub-blocks.
std::vector<uint8_t> EncodeLzw(const uint8_t* pixels, size_t count, int minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::vector<uint8_t> out;
    uint32_t bitBuffer = 0;
    int bitCount = 0, codeSize = minCodeSize + 1, next = end + 1;
    auto emit = [&](int code) {
        // Codes are packed from the lowest bit up. At most 7 bits are left over from before and a
        // code adds up to 12, so the 32-bit buffer cannot overflow.
        bitBuffer |= uint32_t(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            out.push_back(uint8_t(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    // (prefix code, byte) -> code in a small open-addressing table: at most
    // 4096 entries in 8192 slots, so it stays in the cache and clears fast.
    constexpr uint32_t kSlots = 8192;
    // Keys are a code below 4096 shifted by 8 plus a byte, so they are never negative and -1 can
    // mark a free slot.
    std::vector<int32_t> keys(kSlots, -1);
    std::vector<uint16_t> values(kSlots, 0);
    auto slotOf = [&](int32_t key) {
        // Shifting by 19 leaves 13 bits, 0 to 8191, which matches kSlots; the two must change
        // together. Probing ends because the table is at most half full.
        uint32_t slot = (uint32_t(key) * 2654435761u) >> 19;
        while (keys[slot] != -1 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
        return slot;
    };
    emit(clear);
    if (count > 0) {
        // The mask keeps stray high bits from turning a pixel into a clear, end or table code.
        int current = pixels[0] & (clear - 1);
        for (size_t i = 1; i < count; ++i) {
            const int byte = pixels[i] & (clear - 1);
            const int32_t key = (current << 8) | byte;
            const uint32_t slot = slotOf(key);
            if (keys[slot] == key) {
                current = values[slot];
                continue;
            }
            emit(current);
            if (next < kMaxCodes) {
                keys[slot] = key;
                values[slot] = uint16_t(next++);
                // The reader adds its entry one code later, so it widens
                // when it has filled the last code of the current size.
                if (next > (1 << codeSize) && codeSize < kMaxCodeSize) ++codeSize;
            } else {
                // The clear code still goes out at the old width, since the reader only resets
                // after reading it. `current` then restarts from the byte that did not match, so
                // no pixel is lost.
                emit(clear);
                std::fill(keys.begin(), keys.end(), -1);
                codeSize = minCodeSize + 1;
                next = end + 1;
            }
            current = byte;
        }
        // The string being matched when the pixels run out has not been written yet.
        emit(current);
        // The reader has added one more entry by the time it reads the end code.
        if (next < kMaxCodes && next + 1 > (1 << codeSize) && codeSize < kMaxCodeSize) ++codeSize;
    }
    emit(end);
    // The last byte is filled up with zero bits.
    if (bitCount > 0) out.push_back(uint8_t(bitBuffer));
    return out;
}

}  // namespace gif

CFormatGIF& CFormatGIF::Instance() {
    static CFormatGIF instance;
    return instance;
}

// Only the end of the name is looked at; Load checks the signature in the file itself.
bool CFormatGIF::CanLoad(const std::string& path) { return imagefile::EndsWithNoCase(path, "GIF"); }

bool CFormatGIF::CanSaveSequence(const CImageSequence* sequence) {
    const CContextDescriptor* first = sequence ? sequence->GetFirstImage() : nullptr;
    return first && first->GetFormat() == pixfmt::Indexed8;
}

// The writer stores each pixel as one byte indexing a table of 256 colours, so other formats are
// refused.
bool CFormatGIF::CanSave(const CContextDescriptor* image) {
    return image && image->GetFormat() == pixfmt::Indexed8;
}

// Returns null for a file that cannot be read or is corrupt. Each frame in the sequence is a full
// picture of the screen size, already combined with the frames before it, so callers need not
// overlay them.
std::unique_ptr<CImageSequence> CFormatGIF::Load(const std::string& path) {
    if (!CanLoad(path)) return nullptr;
    std::vector<uint8_t> bytes;
    if (!imagefile::ReadFile(path, bytes)) return nullptr;
    auto corrupt = [&]() -> std::unique_ptr<CImageSequence> {
        DebugLog("GIF File Corrupt\n");
        return nullptr;
    };
    Reader in(bytes);
    char signature[6] = {};
    for (char& c : signature) c = char(in.U8());
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0) return corrupt();
    int screenWidth = in.U16();
    int screenHeight = in.U16();
    const int flags = in.U8();
    const int background = in.U8();
    in.U8();  // aspect ratio
    if (!in.Ok()) return corrupt();
    CPalette globalPalette;
    const bool hasGlobal = (flags & 0x80) != 0;
    // The low three bits give the table size: 0 means 2 entries, 7 means 256.
    if (hasGlobal) ReadColorTable(in, 2 << (flags & 7), globalPalette);

    auto sequence = std::make_unique<CImageSequence>();
    std::unique_ptr<CContextDescriptor> previous;
    uint64_t pixelsDecoded = 0;
    int delay = 0, transparent = -1;
    std::vector<uint8_t> data, indexes;
    for (;;) {
        if (in.Remaining() == 0) {
            // A missing trailer after complete pictures is forgiven.
            if (sequence->GetFrameCount() > 0) break;
            return corrupt();
        }
        const int block = in.U8();
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            const int label = in.U8();
            // The block size is peeked at, not read, so that an extension of another size can
            // still be skipped whole below. The six bytes are the size, four of data and the
            // terminator, which is left for ReadSubBlocks.
            if (label == 0xF9 && in.Remaining() >= 6 && in.Position() < bytes.size() && bytes[in.Position()] == 4) {
                in.U8();  // block size
                const int control = in.U8();
                // The file counts hundredths of a second; the sequence gets milliseconds.
                delay = in.U16() * 10;
                const int index = in.U8();
                transparent = (control & 1) ? index : -1;
            }
            if (!ReadSubBlocks(in, nullptr)) return corrupt();
            continue;
        }
        if (block != 0x2C) return corrupt();

        const int left = in.U16(), top = in.U16(), width = in.U16(), height = in.U16();
        const int imageFlags = in.U8();
        if (!in.Ok() || !imagefile::SizeAllowed(width, height)) return corrupt();
        CPalette palette = globalPalette;
        if (imageFlags & 0x80) {
            // A local table replaces the global one entirely, so no global colours remain behind a
            // shorter local table.
            palette = CPalette();
            ReadColorTable(in, 2 << (imageFlags & 7), palette);
        }
        const int minCodeSize = in.U8();
        data.clear();
        if (!in.Ok() || !ReadSubBlocks(in, &data)) return corrupt();

        // Frames are drawn on a canvas of the logical screen, each over the
        // one before; a screen of no size takes the first picture's extent.
        if (screenWidth == 0 || screenHeight == 0) {
            screenWidth = std::min(left + width, CImageData::kMaxSide);
            screenHeight = std::min(top + height, CImageData::kMaxSide);
        }
        if (!imagefile::SizeAllowed(screenWidth, screenHeight)) return corrupt();
        // Counts both the canvas and the picture, because a tiny picture still costs a full
        // canvas. Past the limit the frames already added are kept; if there are none, the check
        // after the loop reports the file as corrupt.
        pixelsDecoded += uint64_t(screenWidth) * uint64_t(screenHeight) + uint64_t(width) * uint64_t(height);
        if (pixelsDecoded > imagefile::kMaxPixels) {
            DebugLog("GIF %s: more frames than we keep; the rest is dropped.", path.c_str());
            break;
        }

        // Each LZW code of at least minCodeSize + 1 bits stands for at most
        // one dictionary string of 4096 pixels.
        if (!imagefile::DataCanHold(data.size() * 8, uint64_t(width) * uint64_t(height), uint64_t(minCodeSize) + 1,
                                    4096)) {
            DebugLog("GIF %s: %zu bytes cannot hold %dx%d pixels.", path.c_str(), data.size(), width, height);
            return corrupt();
        }
        // Sets how many pixels DecodeLzw is to deliver. Those missing from short data stay at
        // index 0.
        indexes.assign(size_t(width) * size_t(height), 0);
        if (!gif::DecodeLzw(data.data(), data.size(), minCodeSize, indexes)) return corrupt();

        auto frame = std::make_unique<CContextDescriptor>();
        if (!frame->Create(screenWidth, screenHeight, pixfmt::Indexed8)) return corrupt();
        *frame->GetPalette() = palette;
        if (previous) {
            for (int y = 0; y < screenHeight; ++y)
                std::memcpy(frame->GetRowAddress(y), previous->GetRowAddress(y), size_t(screenWidth));
        } else {
            // Around the first picture: its transparent colour, else the background.
            const int fill = transparent >= 0 ? transparent : hasGlobal ? background : 0;
            // This fills the whole canvas, including the area the picture is about to cover.
            for (int y = 0; y < screenHeight; ++y) std::memset(frame->GetRowAddress(y), fill, size_t(screenWidth));
        }
        // Later pictures show the frame before through their transparent pixels.
        const int skip = previous ? transparent : -1;
        const bool interlaced = (imageFlags & 0x40) != 0;
        for (int n = 0; n < height; ++n) {
            const int y = top + (interlaced ? InterlacedRow(n, height) : n);
            // Interlaced rows do not arrive from top to bottom, so a row below the screen must not
            // end the loop.
            if (y >= screenHeight) continue;
            uint8_t* row = frame->GetRowAddress(y);
            const uint8_t* src = &indexes[size_t(n) * size_t(width)];
            // Pixels right of the screen are cut off. A `skip` of -1 equals no byte, so then every
            // pixel is copied.
            for (int x = 0; x < width && left + x < screenWidth; ++x)
                if (src[x] != skip) row[left + x] = src[x];
        }
        // Kept as the base of the next frame; it has to be made before `frame` is handed to the
        // sequence.
        previous = std::make_unique<CContextDescriptor>(*frame);
        sequence->AddImage(std::move(frame), delay);
        // A delay and transparent index apply only to the picture that follows them.
        delay = 0;
        transparent = -1;
    }
    if (sequence->GetFrameCount() == 0) return corrupt();
    return sequence;
}

namespace {

void WriteColorTable(imagefile::Writer& out, const CPalette* palette) {
    for (int i = 0; i < 256; ++i) {
        // Entries the palette lacks become greys, such as 0x808080 for 128. SamePalette uses the
        // same substitute; if they differed, a needed local table could be left out.
        const uint32_t c = palette && i < palette->GetCount() ? palette->GetRGB(i) : uint32_t(i * 0x010101);
        out.U8(c >> 16);
        out.U8(c >> 8);
        out.U8(c);
    }
}

bool SamePalette(const CPalette* a, const CPalette* b) {
    for (int i = 0; i < 256; ++i) {
        const uint32_t ca = a && i < a->GetCount() ? a->GetRGB(i) : uint32_t(i * 0x010101);
        const uint32_t cb = b && i < b->GetCount() ? b->GetRGB(i) : uint32_t(i * 0x010101);
        if (ca != cb) return false;
    }
    return true;
}

// Pairs are an image and its delay in milliseconds. The screen takes the largest width and the
// largest height among them, and each picture is put at its top left. The file is built in memory
// and written at the end, so a refused image leaves nothing on disk.
bool WriteGif(const std::string& path, const std::vector<std::pair<const CContextDescriptor*, int>>& frames) {
    if (frames.empty()) return false;
    int width = 0, height = 0;
    for (const auto& [image, delay] : frames) {
        if (!image || image->GetFormat() != pixfmt::Indexed8 || !image->GetPixels()) return false;
        if (image->GetWidth() > 0xFFFF || image->GetHeight() > 0xFFFF) return false;
        width = std::max(width, image->GetWidth());
        height = std::max(height, image->GetHeight());
    }
    const CPalette* global = frames[0].first->GetPalette();
    imagefile::Writer out;
    out.Bytes("GIF89a", 6);
    out.U16(uint32_t(width));
    out.U16(uint32_t(height));
    out.U8(0x80 | 0x70 | 0x07);  // global table of 256 entries, 8 bits per channel
    out.U8(0);
    out.U8(0);
    WriteColorTable(out, global);
    std::vector<uint8_t> pixels;
    for (const auto& [image, delay] : frames) {
        // A single still picture without a delay needs no control block.
        if (frames.size() > 1 || delay != 0) {
            out.U8(0x21);
            out.U8(0xF9);
            out.U8(4);
            out.U8(0x04);  // leave the frame in place
            // Rounded down to hundredths of a second: 105 ms is stored as 10 and loads as 100 ms.
            // Anything under 10 ms becomes 0.
            out.U16(uint32_t(std::clamp(delay / 10, 0, 0xFFFF)));
            out.U8(0);
            out.U8(0);
        }
        // The first frame always matches, as its palette is the global one; a local table costs
        // 768 bytes and is written only where the colours differ.
        const bool local = !SamePalette(global, image->GetPalette());
        out.U8(0x2C);
        out.U16(0);
        out.U16(0);
        out.U16(uint32_t(image->GetWidth()));
        out.U16(uint32_t(image->GetHeight()));
        out.U8(local ? 0x87 : 0);
        if (local) WriteColorTable(out, image->GetPalette());
        // EncodeLzw wants the pixels without gaps, so the rows are gathered one by one.
        pixels.resize(size_t(image->GetWidth()) * size_t(image->GetHeight()));
        for (int y = 0; y < image->GetHeight(); ++y)
            std::memcpy(&pixels[size_t(y) * size_t(image->GetWidth())], image->GetRowAddress(y),
                        size_t(image->GetWidth()));
        const std::vector<uint8_t> codes = gif::EncodeLzw(pixels.data(), pixels.size(), 8);
        // Must equal the code size given to EncodeLzw, because the reader derives the clear and
        // end codes from it.
        out.U8(8);
        // A length byte can state at most 255, so 600 bytes become blocks of 255, 255 and 90. The
        // zero written afterwards ends the chain.
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            out.U8(uint32_t(n));
            out.Bytes(&codes[at], n);
        }
        out.U8(0);
    }
    out.U8(0x3B);
    return imagefile::WriteFile(path, out.Data());
}

}  // namespace

bool CFormatGIF::Save(const std::string& path, const CContextDescriptor* image) {
    if (!CanSave(image)) return false;
    return WriteGif(path, {{image, 0}});
}

bool CFormatGIF::SaveSequence(const std::string& path, const CImageSequence* sequence) {
    // This looks at the first image only; WriteGif refuses the whole sequence if a later one has
    // another format.
    if (!CanSaveSequence(sequence)) return false;
    std::vector<std::pair<const CContextDescriptor*, int>> frames;
    // Only the first layer of a frame is saved. Frames without an image there are left out along
    // with their delay, and if none remain WriteGif returns false.
    for (const CImageFrame& frame : sequence->Frames())
        if (!frame.layers.empty() && frame.layers[0].image) frames.emplace_back(frame.layers[0].image.get(), frame.delay);
    return WriteGif(path, frames);
}
