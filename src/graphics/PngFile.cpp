/*
 * Turns a page into a PNG held in memory, then saves it. SavePagePng has PageRgb unpack and
 * enlarge the pixels and EncodePng wrap them: Filtered puts a filter byte before each row,
 * Compress packs the result, and Chunk frames each part with its length and checksum. Failure
 * travels as an empty vector from PageRgb through EncodePng to SavePagePng, which logs it. Two
 * checksums are at work: Adler32 covers the filtered bytes before compression, Crc32 covers each
 * chunk as stored.
 */
#include "graphics/PngFile.h"

#include "graphics/GfxPage.h"
#include "graphics/PixelFormat.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// ---------------------------------------------------------------- checksums

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Entry n is what eight single-bit steps make of the byte n, so the loop below needs one
    // lookup per byte. The table is built on the first call and then kept.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on the way in and out lets the result of one call be passed as `crc` to the next,
    // as if both blocks were one. Empty data gives `crc` back unchanged.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& data)
{
    // The sum starts at 1, so empty data gives 1. The single byte 97 gives a = 98 and b = 98,
    // returned as 0x00620062.
    uint32_t a = 1, b = 0;
    size_t i = 0;
    while (i < data.size()) {
        // 5552 bytes are the most that cannot overflow b before the modulo.
        const size_t end = std::min(data.size(), i + 5552);
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

// ---------------------------------------------------------------- deflate

// Bits go out least significant first; Huffman codes most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Bits of `value` above `count` must be zero, or they would be ORed into later fields. At most
    // 7 bits wait between calls and the widest field used here has 13, so 32 bits are enough.
    void Bits(uint32_t value, int count)
    {
        bits_ |= value << used_;
        used_ += count;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            used_ -= 8;
        }
    }
    // Bits sends the lowest bit first, so the code is mirrored to let its highest bit leave first:
    // 0x30 in 8 bits, 00110000, becomes 00001100.
    void Code(uint32_t code, int length)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Bits(reversed, length);
    }
    // Pads the last byte with zero bits. Compress must call it before it appends the checksum
    // bytes to the same vector directly.
    void Flush()
    {
        if (used_ > 0)
            out_.push_back(static_cast<uint8_t>(bits_));
        bits_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t bits_ = 0;
    int used_ = 0;
};

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kWindow = 32768;
constexpr int kHashBits = 15;
// How many earlier places with the same three bytes are tried; enough for
// the flat areas and repeated rows of a game screen.
constexpr int kMaxChain = 32;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of deflate.
void Symbol(BitWriter& out, int symbol)
{
    if (symbol < 144)
        out.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        out.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        out.Code(symbol - 256, 7);
    else
        out.Code(0xC0 + symbol - 280, 8);
}

// Each search runs down to the largest base not above the value, so `length` must be 3 to 258 and
// `distance` 1 to 32768. Length 20 stops at base 19, entry 12: symbol 269, then 1 in 2 extra bits.
// Distance 100 stops at base 97, entry 13: code 13 in 5 bits, then 3 in 5 extra bits.
void Match(BitWriter& out, int length, int distance)
{
    int l = 28;
    while (kLengthBase[l] > length)
        --l;
    Symbol(out, 257 + l);
    out.Bits(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance)
        --d;
    out.Code(static_cast<uint32_t>(d), 5);
    out.Bits(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// A zlib stream of one deflate block with the fixed codes.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    BitWriter bits(out);
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // fixed codes

    const int size = static_cast<int>(data.size());
    // `head` holds the latest position for each hash and `previous`, indexed by position modulo
    // the window, the one before it with the same hash; -1 ends a chain.
    std::vector<int> head(size_t{1} << kHashBits, -1);
    std::vector<int> previous(kWindow, -1);
    // Reads three bytes, so both callers first check that `at` + 3 does not pass the end.
    auto hash = [&](int at) {
        const uint32_t v = uint32_t(data[size_t(at)]) << 16 | uint32_t(data[size_t(at) + 1]) << 8 | data[size_t(at) + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](int at) {
        if (at + kMinMatch > size)
            return;
        const uint32_t h = hash(at);
        previous[size_t(at % kWindow)] = head[h];
        head[h] = at;
    };

    int at = 0;
    while (at < size) {
        int bestLength = 0, bestDistance = 0;
        if (at + kMinMatch <= size) {
            const int limit = std::min(kMaxMatch, size - at);
            int candidate = head[hash(at)];
            for (int tries = 0; candidate >= 0 && at - candidate <= kWindow && tries < kMaxChain; ++tries) {
                // Equal hashes do not prove equal bytes, so each candidate is compared from its
                // first byte. The comparison may run past `at` into the bytes being matched:
                // distance 1 covers a long run of one value.
                int length = 0;
                while (length < limit && data[size_t(candidate + length)] == data[size_t(at + length)])
                    ++length;
                // The chain runs from newer to older places, so a tie keeps the nearer one, which
                // never needs more distance bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - candidate;
                    if (length == limit)
                        break;
                }
                const int next = previous[size_t(candidate % kWindow)];
                if (next >= candidate)
                    break;  // the slot was reused by a newer place
                candidate = next;
            }
        }
        if (bestLength >= kMinMatch) {
            Match(bits, bestLength, bestDistance);
            // Every position inside the match joins the chains, so later matches can begin in its
            // middle. This comes after the search; otherwise `at` would find itself at distance 0.
            for (int i = 0; i < bestLength; ++i)
                insert(at + i);
            at += bestLength;
        } else {
            Symbol(bits, data[size_t(at)]);
            insert(at);
            ++at;
        }
    }
    Symbol(bits, 256);  // end of block
    bits.Flush();
    // Taken over the input, not the compressed bytes, and stored high byte first.
    const uint32_t adler = Adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

// ---------------------------------------------------------------- PNG

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data)
{
    PutU32(out, static_cast<uint32_t>(data.size()));
    // Marked after the length is written, because the checksum covers the type and the data but
    // not the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// Each row with the filter that leaves the smallest differences (the usual
// choice): a row repeated from the one above becomes all zeros, which the
// matches then take in a few codes.
std::vector<uint8_t> Filtered(int width, int height, const std::vector<uint8_t>& rgb)
{
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> out;
    out.reserve((stride + 1) * size_t(height));
    std::vector<uint8_t> candidate[3];
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgb.data() + stride * size_t(y);
        const uint8_t* above = y > 0 ? row - stride : nullptr;
        long bestCost = -1;
        int best = 0;
        for (int filter = 0; filter < 3; ++filter) {
            std::vector<uint8_t>& c = candidate[filter];
            c.resize(stride);
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                const uint8_t left = i >= 3 ? row[i - 3] : 0;
                const uint8_t up = above ? above[i] : 0;
                // Differences wrap modulo 256 and are taken from the unfiltered bytes, with 0
                // outside the picture: 5 after 250 is stored as 11.
                const uint8_t value = static_cast<uint8_t>(row[i] - (filter == 1 ? left : filter == 2 ? up : 0));
                c[i] = value;
                // The byte is costed as a signed difference: 250 stands for -6 and costs 6. On a
                // tie the lower filter number stays.
                cost += value < 128 ? value : 256 - value;
            }
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = filter;
            }
        }
        out.push_back(static_cast<uint8_t>(best));
        out.insert(out.end(), candidate[best].begin(), candidate[best].end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb)
{
    // Filtered indexes `rgb` by width and height without further checks, so the size must match
    // exactly. An empty buffer from PageRgb is turned away here too.
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3)
        return {};
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits per channel, RGB, deflate, rows filtered, not interlaced
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", Compress(Filtered(width, height, rgb)));
    Chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> PageRgb(const CGfxPage& page, int scale)
{
    const int depth = page.GetDepth();
    const int width = page.GetWidth(), height = page.GetHeight();
    if (scale < 1 || !page.GetPixels() || width <= 0 || height <= 0 ||
        (depth != 15 && depth != 16 && depth != 24 && depth != 32))
        return {};
    const size_t outWidth = size_t(width) * size_t(scale);
    std::vector<uint8_t> rgb(outWidth * size_t(height) * size_t(scale) * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the page's pitch, which need not equal width times bytes per pixel.
        const uint8_t* row = page.GetPixels() + ptrdiff_t(y) * page.GetPitch();
        // With width 100 and scale 3 an output row has 900 bytes, so page row 2 starts at output
        // row 6, byte 5400.
        uint8_t* out = rgb.data() + outWidth * 3 * size_t(y) * size_t(scale);
        for (int x = 0; x < width; ++x) {
            uint32_t color = 0;
            switch (depth) {
            case 15: color = pix::Unpack555(pix::Read16(row + x * 2)); break;
            case 16: color = pix::Unpack565(pix::Read16(row + x * 2)); break;
            case 24: color = pix::Read24(row + x * 3); break;
            // Drops the fourth byte, which is not part of the colour.
            default: color = pix::Read32(row + x * 4) & 0xFFFFFF; break;
            }
            for (int i = 0; i < scale; ++i) {
                *out++ = static_cast<uint8_t>(color >> 16);
                *out++ = static_cast<uint8_t>(color >> 8);
                *out++ = static_cast<uint8_t>(color);
            }
        }
        // The other rows of the pixel's block repeat the first.
        const uint8_t* first = rgb.data() + outWidth * 3 * size_t(y) * size_t(scale);
        for (int i = 1; i < scale; ++i)
            std::copy(first, first + outWidth * 3, rgb.data() + outWidth * 3 * (size_t(y) * size_t(scale) + size_t(i)));
    }
    return rgb;
}

bool SavePagePng(const CGfxPage& page, int scale, const std::string& path)
{
    // A page or scale that PageRgb refuses yields an empty buffer, which EncodePng answers with an
    // empty result, so one check covers both steps.
    const std::vector<uint8_t> png = EncodePng(page.GetWidth() * scale, page.GetHeight() * scale, PageRgb(page, scale));
    if (png.empty()) {
        DebugLog("Cannot make a picture of a page of depth %d.", page.GetDepth());
        return false;
    }
    // A short write makes the callback return false, which reports the failure to SaveFileSafely.
    return SaveFileSafely(path, [&](CFile& file) { return file.Write(png.data(), static_cast<unsigned>(png.size())) == png.size(); });
}
