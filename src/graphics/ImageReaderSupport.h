#pragma once
// Shared pieces of the BMP, GIF and TGA readers: the whole file in memory
// with a bounds-checked cursor, size limits for untrusted headers, and a
// little-endian output buffer for the writers.

#include "graphics/ImageData.h"
#include "util/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagefile {

// Largest picture a file may describe: each side up to kMaxSide, but no more
// than 4096 x 4096 pixels in all (64 MB at 32 bits), so that loading a set of
// hostile files stays within a few hundred megabytes. Headers are untrusted:
// anything larger is damage, not a picture we could show.
constexpr uint64_t kMaxPixels = uint64_t(4096) * 4096;
// Largest file a reader takes into memory: the biggest picture at 32 bits
// and some room for headers and colour tables.
constexpr uint64_t kMaxFileBytes = kMaxPixels * 4 + (uint64_t(1) << 20);

inline bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= CImageData::kMaxSide && height <= CImageData::kMaxSide &&
           uint64_t(width) * uint64_t(height) <= kMaxPixels;
}

// Whether `available` bytes of pixel data can describe `needed` pixels when
// every `unitBytes` bytes of it expand to at most `unitPixels` pixels (the
// format's largest run; 1 and 1 / bytes per pixel for raw data). A header
// asking for more is damage: we refuse it before allocating anything.
inline bool DataCanHold(size_t available, uint64_t needed, uint64_t unitBytes, uint64_t unitPixels) {
    return unitBytes > 0 && needed <= uint64_t(available) / unitBytes * unitPixels;
}

// Reads the whole file; false when it cannot be opened or is larger than
// kMaxFileBytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// A picture file read in parts: headers and colour tables into memory for a
// Reader, raw pixel rows straight into the picture. A load then holds one
// buffer as large as the picture instead of two (the whole file and the
// picture), and the allocator no longer hands that much memory back to the
// system after every load only to fault it in again on the next.
class PictureFile {
public:
    // False when the file cannot be opened or is larger than kMaxFileBytes.
    bool Open(const std::string& path);
    size_t Size() const { return size_; }
    // The bytes [offset, offset + count), cut at the end of the file.
    std::vector<uint8_t> Read(size_t offset, size_t count);
    // Reads `rows` rows of `line` bytes that start at `offset` and lie
    // `stride` bytes apart in the file (the last one need not be padded);
    // row n goes to first + n * pitch, so a negative pitch turns a bottom-up
    // file the right way up. Rows or parts of rows that the file does not
    // hold are left as they were (zero in a new picture).
    void ReadRows(size_t offset, size_t stride, size_t line, int rows, uint8_t* first, ptrdiff_t pitch);

private:
    CFile file_;
    size_t size_ = 0;
};

// Writes the bytes to a new (or truncated) file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Whether the path's last characters are `tail`, in any letter case.
bool EndsWithNoCase(const std::string& path, const char* tail);

// A cursor over a block of bytes. Reads past the end give zeros and clear ok.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit Reader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    uint8_t U8() {
        if (pos_ >= size_) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    uint16_t U16() {
        const unsigned lo = U8();
        return uint16_t(lo | (unsigned(U8()) << 8));
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    // Copies up to n bytes; the part past the end of the data is zero.
    size_t Bytes(uint8_t* out, size_t n);
    void Skip(size_t n) {
        if (n > size_ - pos_) {
            pos_ = size_;
            ok_ = false;
        } else {
            pos_ += n;
        }
    }
    void Seek(size_t pos) {
        pos_ = pos > size_ ? size_ : pos;
        if (pos > size_) ok_ = false;
    }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    size_t Size() const { return size_; }
    bool Ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Little-endian output.
class Writer {
public:
    void U8(uint32_t v) { bytes_.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    std::vector<uint8_t>& Data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace imagefile
