// BMP reader and writer.

#include "graphics/BmpReader.h"

#include "graphics/ImageReaderSupport.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>

using imagefile::Reader;

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Bytes of one stored row: padded to a multiple of 4.
size_t StoredRow(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

// Row of the record for the n-th row of the file.
int TargetRow(int n, int height, bool bottomUp) { return bottomUp ? height - 1 - n : n; }

void ReadColorTable(Reader& in, CPalette& palette, int entries) {
    for (int i = 0; i < entries; ++i) {
        const int b = in.U8(), g = in.U8(), r = in.U8();
        in.U8();
        palette.SetColor(i, r, g, b);
    }
}

// Run-length data (RLE8 for 8 bits, RLE4 for 4 bits). Pixels that fall
// outside the picture are dropped; damaged data ends the decoding and leaves
// the rest zero.
void DecodeRle(Reader& in, CImageData& record, bool fourBit, bool bottomUp) {
    const int width = record.GetWidth(), height = record.GetHeight();
    int x = 0, n = 0;  // n: row number in file order
    auto put = [&](int value) {
        if (x < width && n < height) {
            uint8_t* row = record.GetRowAddress(TargetRow(n, height, bottomUp));
            if (fourBit) {
                uint8_t& byte = row[x / 2];
                byte = (x & 1) ? uint8_t((byte & 0xF0) | (value & 0x0F)) : uint8_t((byte & 0x0F) | (value << 4));
            } else {
                row[x] = uint8_t(value);
            }
        }
        if (x <= width) ++x;  // past the right edge every pixel is dropped
    };
    while (in.Remaining() >= 2 && n < height) {
        const int count = in.U8(), value = in.U8();
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(fourBit ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++n;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // delta
            if (in.Remaining() < 2) return;
            x = std::min(x + in.U8(), width);
            n += in.U8();
            break;
        default: {  // absolute run of `value` pixels, padded to an even byte count
            const size_t bytes = fourBit ? (size_t(value) + 1) / 2 : size_t(value);
            if (in.Remaining() < bytes) return;
            int byte = 0;
            for (int i = 0; i < value; ++i) {
                if (!fourBit || !(i & 1)) byte = in.U8();
                put(fourBit ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            if (bytes & 1) in.Skip(1);
            break;
        }
        }
    }
}

int BitsOfFormat(int format) {
    switch (format) {
    case pixfmt::Indexed1: return 1;
    case pixfmt::Indexed4: return 4;
    case pixfmt::Indexed8: return 8;
    case pixfmt::RGB555: return 16;
    case pixfmt::RGB24: return 24;
    case pixfmt::XRGB32: return 32;
    default: return 0;
    }
}

}  // namespace

CFormatBMP& CFormatBMP::Instance() {
    static CFormatBMP instance;
    return instance;
}

bool CFormatBMP::CanLoad(const std::string& path) {
    CFile file;
    if (!file.Open(path, FILE_READ)) return false;
    uint8_t magic[2] = {};
    return file.Read(magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

bool CFormatBMP::CanSaveSequence(const CImageSequence*) { return false; }

bool CFormatBMP::CanSave(const CContextDescriptor* image) {
    return image && BitsOfFormat(image->GetFormat()) != 0;
}

bool CFormatBMP::SaveSequence(const std::string&, const CImageSequence*) { return false; }

std::unique_ptr<CImageSequence> CFormatBMP::Load(const std::string& path) {
    imagefile::PictureFile file;
    if (!file.Open(path)) return nullptr;
    // The headers and the bit-field masks that may follow them.
    const std::vector<uint8_t> head = file.Read(0, kFileHeaderSize + kInfoHeaderSize + 12);
    Reader in(head);
    if (in.U8() != 'B' || in.U8() != 'M') return nullptr;
    in.Skip(8);  // file size, reserved
    const uint32_t dataOffset = in.U32();
    const uint32_t infoSize = in.U32();
    const int32_t width = int32_t(in.U32());
    const int32_t rawHeight = int32_t(in.U32());
    in.U16();  // planes
    const int bits = in.U16();
    const uint32_t compression = in.U32();
    in.Skip(12);  // image size, resolution
    const uint32_t used = in.U32();
    in.U32();  // important colours
    if (!in.Ok() || infoSize < kInfoHeaderSize) {
        DebugLog("CFormatBMP::Load %s: header too short.", path.c_str());
        return nullptr;
    }

    int format = 0;
    switch (bits) {
    case 1: format = pixfmt::Indexed1; break;
    case 4: format = pixfmt::Indexed4; break;
    case 8: format = pixfmt::Indexed8; break;
    case 16: format = pixfmt::RGB555; break;
    case 24: format = pixfmt::RGB24; break;
    case 32: format = pixfmt::XRGB32; break;
    default:
        DebugLog("CFormatBMP::Load  biBitCount %d not supported yet.\n", bits);
        return nullptr;
    }
    const bool supported = compression == kRgb || (compression == kRle8 && bits == 8) ||
                           (compression == kRle4 && bits == 4) ||
                           (compression == kBitFields && (bits == 16 || bits == 32));
    if (!supported) {
        DebugLog("CFormatBMP::Load  ImageFormat %d not supported yet.\n", int(compression));
        return nullptr;
    }
    const bool bottomUp = rawHeight > 0;
    const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (!imagefile::SizeAllowed(width, height)) {
        DebugLog("CFormatBMP::Load %s: size %dx%lld not supported.", path.c_str(), int(width), (long long)height);
        return nullptr;
    }

    // Bit-field masks follow a 40-byte header (and sit at the same place in
    // the longer ones).
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    if (compression == kBitFields) {
        in.Seek(kFileHeaderSize + kInfoHeaderSize);
        redMask = in.U32();
        greenMask = in.U32();
        blueMask = in.U32();
        if (bits == 32 && (redMask != 0xFF0000 || greenMask != 0xFF00 || blueMask != 0xFF)) {
            DebugLog("CFormatBMP::Load  ImageFormat %d not supported yet.\n", int(compression));
            return nullptr;
        }
    }
    const bool is565 = bits == 16 && compression == kBitFields && redMask == 0xF800;

    // Where the pixels start: at the offset the file header gives; a damaged
    // offset falls back to right after the colour table.
    size_t tableStart = size_t(kFileHeaderSize) + infoSize;
    if (compression == kBitFields && infoSize == kInfoHeaderSize) tableStart += 12;
    const int entries = bits > 8 ? 0 : bits == 8 ? (used == 0 || used > 256 ? 256 : int(used)) : (1 << bits);
    const size_t dataStart = dataOffset >= kFileHeaderSize + kInfoHeaderSize && dataOffset < file.Size()
                                 ? size_t(dataOffset)
                                 : tableStart + size_t(entries) * 4;
    // The pixels must fit in the rest of the file: raw rows, or run-length
    // codes of two bytes that stand for up to 255 pixels, or for the rest of
    // a row when it ends early.
    const size_t dataBytes = dataStart < file.Size() ? file.Size() - dataStart : 0;
    const uint64_t rawBytes = uint64_t(StoredRow(int(width), bits)) * uint64_t(height - 1) +
                              uint64_t(pixfmt::LineSize(format, int(width)));
    const bool rle = compression == kRle8 || compression == kRle4;
    if (!(rle ? imagefile::DataCanHold(dataBytes, uint64_t(width) * uint64_t(height), 2,
                                       uint64_t(std::max<int32_t>(255, width)))
              : rawBytes <= dataBytes)) {
        DebugLog("CFormatBMP::Load %s: %zu bytes cannot hold %dx%lld pixels.", path.c_str(), dataBytes, int(width),
                 (long long)height);
        return nullptr;
    }

    auto record = std::make_unique<CContextDescriptor>();
    if (!record->Create(int(width), int(height), is565 ? pixfmt::RGB565 : format)) return nullptr;

    // Colour table after the information header (and the masks of a
    // 40-byte header with bit fields).
    if (bits <= 8) {
        const std::vector<uint8_t> table = file.Read(tableStart, size_t(entries) * 4);
        Reader tableIn(table);
        ReadColorTable(tableIn, *record->GetPalette(), entries);
    }

    if (rle) {
        const std::vector<uint8_t> data = file.Read(dataStart, dataBytes);
        Reader dataIn(data);
        DecodeRle(dataIn, *record, compression == kRle4, bottomUp);
    } else {
        const ptrdiff_t pitch = record->GetPitch();
        file.ReadRows(dataStart, StoredRow(int(width), bits), size_t(record->GetLineSize()), int(height),
                      record->GetRowAddress(bottomUp ? int(height) - 1 : 0), bottomUp ? -pitch : pitch);
        if (bits == 16 && !is565) {
            for (int y = 0; y < int(height); ++y) {
                uint8_t* row = record->GetRowAddress(y);
                for (int x = 0; x < int(width); ++x) pix::Write16(row + x * 2, pix::Read16(row + x * 2) & 0x7FFF);
            }
        }
    }
    if (is565 && !record->ConvertSelfTo(pixfmt::RGB555)) return nullptr;

    auto sequence = std::make_unique<CImageSequence>();
    sequence->AddImage(std::move(record));
    return sequence;
}

bool CFormatBMP::Save(const std::string& path, const CContextDescriptor* image) {
    if (!CanSave(image) || !image->GetPixels()) return false;
    const int bits = BitsOfFormat(image->GetFormat());
    const int width = image->GetWidth(), height = image->GetHeight();
    const int entries = bits <= 8 ? (1 << bits) : 0;
    const size_t stored = StoredRow(width, bits);
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize + uint32_t(entries) * 4;
    const uint64_t total = offset + uint64_t(stored) * uint64_t(height);
    if (total > 0xFFFFFFFFu) return false;

    imagefile::Writer out;
    out.U16(19778);  // "BM"
    out.U32(uint32_t(total));
    out.U32(0);
    out.U32(offset);
    out.U32(kInfoHeaderSize);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));  // positive: bottom row first
    out.U16(1);
    out.U16(uint32_t(bits));
    out.U32(kRgb);
    out.U32(uint32_t(stored * size_t(height)));
    out.U32(2835);  // 72 dpi
    out.U32(2835);
    out.U32(uint32_t(entries));
    out.U32(0);
    const CPalette* palette = image->GetPalette();
    for (int i = 0; i < entries; ++i) {
        const uint32_t c = palette && i < palette->GetCount() ? palette->GetRGB(i) : 0;
        out.U8(c);
        out.U8(c >> 8);
        out.U8(c >> 16);
        out.U8(0);
    }
    const size_t line = size_t(image->GetLineSize());
    for (int y = height - 1; y >= 0; --y) {
        out.Bytes(image->GetRowAddress(y), line);
        out.Zeros(stored - line);
    }
    return imagefile::WriteFile(path, out.Data());
}
