#include "graphics/ImageReaderSupport.h"

#include "util/DebugLog.h"
#include "util/Stream.h"

#include <cctype>
#include <cstring>

namespace imagefile {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    CFile file;
    if (!file.Open(path, FILE_READ)) return false;
    if (file.GetSize() > kMaxFileBytes) {
        DebugLog("%s: %u bytes, more than any picture we load.", path.c_str(), file.GetSize());
        return false;
    }
    bytes.assign(file.GetSize(), 0);
    if (!bytes.empty()) bytes.resize(file.Read(bytes.data(), unsigned(bytes.size())));
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return SaveFileSafely(path, [&](CFile& file) {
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
