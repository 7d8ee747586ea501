/*
 * Moves bytes between files and memory for the picture readers and writers. PictureFile::Open
 * fixes the size that Read and ReadRows later check their offsets against, so it has to come
 * first; ReadFile combines Open and Read for callers that want everything at once. Reader::Bytes
 * works on memory already loaded and reports a shortage through the cursor's ok flag.
 */
#include "graphics/ImageReaderSupport.h"

#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace imagefile {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    PictureFile file;
    if (!file.Open(path)) return false;
    bytes = file.Read(0, file.Size());
    return true;
}

bool PictureFile::Open(const std::string& path) {
    if (!file_.Open(path, FILE_READ)) return false;
    size_ = file_.GetSize();
    if (size_ > kMaxFileBytes) {
        DebugLog("%s: %zu bytes, more than any picture we load.", path.c_str(), size_);
        file_.Close();
        // With size 0, later Read and ReadRows calls stop at their offset check.
        size_ = 0;
        return false;
    }
    return true;
}

std::vector<uint8_t> PictureFile::Read(size_t offset, size_t count) {
    std::vector<uint8_t> bytes;
    if (offset >= size_ || count == 0 || file_.Seek(long(offset), SEEK_ORIGIN_BEGIN) < 0) return bytes;
    // The first resize cuts the request at the end of the file, the second to what was really
    // read: offset 90 and count 20 in a 100-byte file give 10 bytes.
    bytes.resize(std::min(count, size_ - offset));
    bytes.resize(file_.Read(bytes.data(), unsigned(bytes.size())));
    return bytes;
}

void PictureFile::ReadRows(size_t offset, size_t stride, size_t line, int rows, uint8_t* first, ptrdiff_t pitch) {
    if (rows <= 0 || line == 0 || stride < line || offset >= size_ ||
        file_.Seek(long(offset), SEEK_ORIGIN_BEGIN) < 0)
        return;
    if (stride == line && pitch == ptrdiff_t(line)) {
        // The rows lie in the file as in the picture: one read.
        file_.Read(first, unsigned(line * size_t(rows)));
        return;
    }
    // Otherwise through a buffer of whole rows that stays in the cache.
    constexpr size_t kBuffer = 64 * 1024;
    // A stride of 1000 gives 65 rows per read. A stride above 64 KB would give 0, so at least one
    // row is forced and the loop advances.
    const int perRead = int(std::max<size_t>(1, std::min(kBuffer / stride, size_t(rows))));
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(perRead) * stride]);
    for (int n = 0; n < rows; n += perRead) {
        const int count = std::min(perRead, rows - n);
        // The last row's padding may be missing: a short read is fine as long
        // as it covers the pixels.
        const size_t wanted = size_t(count) * stride;
        const size_t got = file_.Read(buffer.get(), unsigned(wanted));
        for (int i = 0; i < count; ++i) {
            const size_t at = size_t(i) * stride;
            if (at >= got) return;
            std::memcpy(first + ptrdiff_t(n + i) * pitch, buffer.get() + at, std::min(line, got - at));
        }
        if (got < wanted) return;
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return SaveFileSafely(path, [&](CFile& file) {
        // An empty vector counts as written without calling Write.
        return bytes.empty() || file.Write(bytes.data(), unsigned(bytes.size())) == bytes.size();
    });
}

bool EndsWithNoCase(const std::string& path, const char* tail) {
    const size_t n = std::strlen(tail);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

size_t Reader::Bytes(uint8_t* out, size_t n) {
    // Compares with the rest instead of adding n to pos_, which could overflow; pos_ never passes
    // size_. With 3 bytes left and n = 8, 3 are copied, 5 zeroed and 3 returned.
    const size_t have = n < size_ - pos_ ? n : size_ - pos_;
    if (have) std::memcpy(out, data_ + pos_, have);
    if (have < n) {
        std::memset(out + have, 0, n - have);
        ok_ = false;
    }
    pos_ += have;
    return have;
}

}  // namespace imagefile
