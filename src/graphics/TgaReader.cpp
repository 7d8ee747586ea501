// TGA reader and writer.

#include "graphics/TgaReader.h"

#include "graphics/ImageReaderSupport.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>
#include <cstring>

using imagefile::Reader;

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE";  // at offset 8 of the footer
constexpr uint8_t kTopDown = 0x20;

int FormatOfBits(int bits) {
    switch (bits) {
    case 8: return pixfmt::Indexed8;
    case 15:
    case 16: return pixfmt::RGB555;
    case 24: return pixfmt::RGB24;
    case 32: return pixfmt::ARGB32;
    default: return pixfmt::None;
    }
}

// Reads one colour-map entry of `bits` bits as 0xRRGGBB.
uint32_t ReadMapEntry(Reader& in, int bits) {
    switch (bits) {
    case 15:
    case 16: return pix::Unpack555(in.U16() & 0x7FFF);
    case 32: {
        const uint32_t v = in.U32();
        return v & 0xFFFFFF;
    }
    default: {
        const uint32_t b = in.U8(), g = in.U8(), r = in.U8();
        return (r << 16) | (g << 8) | b;
    }
    }
}

// Run packets of `bpp`-byte pixels into `total` bytes at `out`. Packets may
// run across rows; a run that goes past the picture is cut, and what the data
// does not reach stays as it was.
void DecodeRuns(Reader& in, uint8_t* out, size_t total, size_t bpp) {
    size_t done = 0;
    uint8_t value[4] = {};
    while (done < total && in.Remaining() > 0) {
        const int header = in.U8();
        const size_t count = size_t(header & 0x7F) + 1;
        const size_t n = std::min(count * bpp, total - done);
        if (header & 0x80) {
            in.Bytes(value, bpp);
            for (size_t i = 0; i < n; i += bpp) std::memcpy(out + done + i, value, bpp);
        } else {
            in.Bytes(out + done, n);
            in.Skip(count * bpp - n);
        }
        done += n;
    }
}

// Turns the picture upside down in place (for files stored bottom row first).
void FlipRows(CImageData& image) {
    const size_t line = size_t(image.GetLineSize());
    for (int top = 0, bottom = image.GetHeight() - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = image.GetRowAddress(top);
        std::swap_ranges(a, a + line, image.GetRowAddress(bottom));
    }
}

}  // namespace

CFormatTGA& CFormatTGA::Instance() {
    static CFormatTGA instance;
    return instance;
}

bool CFormatTGA::CanLoad(const std::string& path) {
    CFile file;
    if (!file.Open(path, FILE_READ)) return false;
    const uint32_t size = file.GetSize();
    if (size >= kFooterSize && file.Seek(long(size - kFooterSize), SEEK_ORIGIN_BEGIN) >= 0) {
        uint8_t footer[kFooterSize] = {};
        if (file.Read(footer, kFooterSize) == kFooterSize &&
            std::memcmp(footer + 8, kSignature, sizeof kSignature - 1) == 0)
            return true;
    }
    return imagefile::EndsWithNoCase(path, "TGA");
}

bool CFormatTGA::CanSaveSequence(const CImageSequence*) { return false; }

bool CFormatTGA::CanSave(const CContextDescriptor* image) {
    if (!image) return false;
    switch (image->GetFormat()) {
    case pixfmt::Indexed8:
    case pixfmt::RGB555:
    case pixfmt::RGB24:
    case pixfmt::XRGB32:
    case pixfmt::ARGB32: return true;
    default: return false;
    }
}

bool CFormatTGA::SaveSequence(const std::string&, const CImageSequence*) { return false; }

std::unique_ptr<CImageSequence> CFormatTGA::Load(const std::string& path) {
    imagefile::PictureFile file;
    if (!file.Open(path)) return nullptr;
    const std::vector<uint8_t> header = file.Read(0, kHeaderSize);
    Reader in(header);
    const int idLength = in.U8();
    const int mapType = in.U8();
    const int imageType = in.U8();
    const int mapFirst = in.U16();
    const int mapLength = in.U16();
    const int mapBits = in.U8();
    in.Skip(4);  // origin
    const int width = in.U16();
    const int height = in.U16();
    const int bits = in.U8();
    const int descriptor = in.U8();
    if (!in.Ok()) {
        DebugLog("CFormatTGA::Load %s: header too short.", path.c_str());
        return nullptr;
    }
    const int format = FormatOfBits(bits);
    if (format == pixfmt::None) {
        DebugLog("CFormatTGA::Load %s: %d bits per pixel not supported.", path.c_str(), bits);
        return nullptr;
    }
    if (!imagefile::SizeAllowed(width, height)) {
        DebugLog("CFormatTGA::Load %s: size %dx%d not supported.", path.c_str(), width, height);
        return nullptr;
    }
    // The colour map precedes the pixels whatever the depth; entries are
    // read in the size the header gives so that the pixels start where
    // they should.
    const int mapEntryBytes = (mapBits + 7) / 8;
    // The pixels must fit in what follows the map: raw, or in run packets of
    // one header byte and one pixel that stand for up to 128 pixels.
    const size_t bpp = size_t(bits + 7) / 8;
    const size_t mapStart = kHeaderSize + size_t(idLength);
    const size_t mapBytes = mapType == 1 ? size_t(mapLength) * size_t(mapEntryBytes) : 0;
    const size_t dataStart = mapStart + mapBytes;
    const size_t dataBytes = file.Size() > dataStart ? file.Size() - dataStart : 0;
    const bool runs = imageType >= 9 && imageType <= 11;
    const uint64_t pixelCount = uint64_t(width) * uint64_t(height);
    if (!(runs ? imagefile::DataCanHold(dataBytes, pixelCount, 1 + bpp, 128)
               : imagefile::DataCanHold(dataBytes, pixelCount, bpp, 1))) {
        DebugLog("CFormatTGA::Load %s: %zu bytes cannot hold %dx%d pixels.", path.c_str(), dataBytes, width, height);
        return nullptr;
    }

    auto record = std::make_unique<CContextDescriptor>();
    if (!record->Create(width, height, format)) return nullptr;

    if (mapType == 1) {
        if (format == pixfmt::Indexed8) {
            const std::vector<uint8_t> map = file.Read(mapStart, mapBytes);
            Reader mapIn(map);
            for (int i = 0; i < mapLength; ++i) {
                const uint32_t c = ReadMapEntry(mapIn, mapBits);
                if (mapFirst + i < 256) record->GetPalette()->SetColor(mapFirst + i, int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF));
            }
        }
    } else if (format == pixfmt::Indexed8) {
        for (int i = 0; i < 256; ++i) record->GetPalette()->SetColor(i, i, i, i);
    }

    // Every depth has as many bytes a pixel in the picture as in the file, so
    // the picture's rows lie one after another as the file's do.
    const bool topDown = (descriptor & kTopDown) != 0;
    const size_t line = size_t(width) * bpp;
    if (runs) {
        const std::vector<uint8_t> data = file.Read(dataStart, dataBytes);
        Reader dataIn(data);
        DecodeRuns(dataIn, record->GetPixels(), line * size_t(height), bpp);
        if (!topDown) FlipRows(*record);
    } else {
        file.ReadRows(dataStart, line, line, height, record->GetRowAddress(topDown ? 0 : height - 1),
                      topDown ? ptrdiff_t(line) : -ptrdiff_t(line));
    }
    if (bpp == 2)
        for (int y = 0; y < height; ++y) {
            uint8_t* row = record->GetRowAddress(y);
            for (int x = 0; x < width; ++x) pix::Write16(row + x * 2, pix::Read16(row + x * 2) & 0x7FFF);
        }

    auto sequence = std::make_unique<CImageSequence>();
    sequence->AddImage(std::move(record));
    return sequence;
}

bool CFormatTGA::Save(const std::string& path, const CContextDescriptor* image) {
    if (!CanSave(image) || !image->GetPixels()) return false;
    const int format = image->GetFormat();
    const int width = image->GetWidth(), height = image->GetHeight();
    if (width > 0xFFFF || height > 0xFFFF) return false;
    const bool indexed = format == pixfmt::Indexed8;
    // The fourth byte of format 6 means nothing, so it is not written.
    const int bits = indexed ? 8 : format == pixfmt::RGB555 ? 16 : format == pixfmt::ARGB32 ? 32 : 24;

    imagefile::Writer out;
    out.U8(0);                   // no image ID
    out.U8(indexed ? 1 : 0);     // colour map
    out.U8(indexed ? 1 : 2);     // raw colour-mapped / raw true colour
    out.U16(0);
    out.U16(indexed ? 256 : 0);  // map entries
    out.U8(indexed ? 24 : 0);
    out.U16(0);
    out.U16(0);
    out.U16(uint32_t(width));
    out.U16(uint32_t(height));
    out.U8(uint32_t(bits));
    out.U8(kTopDown | (bits == 32 ? 8 : 0));  // rows top to bottom, alpha bits
    if (indexed) {
        const CPalette* palette = image->GetPalette();
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = palette && i < palette->GetCount() ? palette->GetRGB(i) : uint32_t(i * 0x010101);
            out.U8(c);
            out.U8(c >> 8);
            out.U8(c >> 16);
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image->GetRowAddress(y);
        if (format == pixfmt::XRGB32) {
            for (int x = 0; x < width; ++x) out.Bytes(row + x * 4, 3);
        } else {
            out.Bytes(row, size_t(image->GetLineSize()));
        }
    }
    // Version 2 footer: no extension or developer area.
    out.U32(0);
    out.U32(0);
    out.Bytes(kSignature, sizeof kSignature - 1);
    out.U8('.');
    out.U8(0);
    return imagefile::WriteFile(path, out.Data());
}
