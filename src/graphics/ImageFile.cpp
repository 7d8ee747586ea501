// CImage's VEZ file operations.

#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

namespace {

// The largest pixel block a file may ask for. Files are untrusted: a damaged
// header must not make us allocate gigabytes.
constexpr size_t kMaxImageBytes = size_t(64) << 20;

bool KnownDepth(int depth) {
    switch (depth) {
    case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Pixels are stored raw, so the rest of the file must hold them all; a header
// asking for more is damage and is refused before anything is allocated.
bool SizeAcceptable(CFile* file, int depth, int width, int height) {
    if (!KnownDepth(depth) || width > CImage::kMaxSide || height > CImage::kMaxSide) return false;
    const uint64_t bytes = uint64_t(CImage::RowSize(depth, width)) * uint64_t(height);
    const long at = file->Seek(0, SEEK_ORIGIN_CURRENT);
    return bytes <= kMaxImageBytes && at >= 0 && uint64_t(at) <= file->GetSize() &&
           bytes <= file->GetSize() - uint64_t(at);
}

}  // namespace

bool CImage::ReadPixels(CFile* file) {
    Changed();
    if (!pixels_.empty()) file->Read(pixels_.data(), unsigned(pixels_.size()));
    return true;
}

int CImage::Load(const std::string& path) {
    CFile file;
    if (!file.Open(path, FILE_READ)) {
        DebugLog("Fehler: Image.Load Could'nt load %s.", path.c_str());
        return 0;
    }
    const int type = file.ReadU8();
    const int depth = file.ReadU8();
    file.ReadU32();  // version
    Reset();
    depth_ = uint8_t(depth);
    if (!LoadAt(&file)) return 0;
    if (type == 5 || type == 7) {
        const uint32_t size = file.ReadU32();
        // A run list never needs more than two bytes per pixel plus the row
        // lengths; anything larger (or past the end of the file) is damage,
        // and we build our own list instead.
        const uint64_t limit = uint64_t(height_) * (2 + 2 * uint64_t(width_));
        bool ok = false;
        if (size <= limit && size <= file.GetSize()) {
            std::vector<uint8_t> list(size);
            ok = file.Read(list.data(), size) == size && SetRunList(std::move(list));
        }
        if (!ok) Compress();
    }
    return 1;
}

int CImage::LoadAt(CFile* file) {
    if (!file || !file->IsOpen()) {
        DebugLog("Fehler: Image.LoadAt Could'nt load Image.");
        return 0;
    }
    const int width = file->ReadU16();
    const int height = file->ReadU16();
    const uint32_t key = file->ReadU32();
    const int depth = depth_;
    if (!SizeAcceptable(file, depth, width, height) || !Init(width, height, depth, 0, key)) {
        DebugLog("Fehler: Image.LoadAt Could'nt load Image.");
        Reset();
        return 0;
    }
    ReadPixels(file);
    return 1;
}

int CImage::LoadBTNAt(CFile* file, int depth) {
    if (!file || !file->IsOpen()) {
        DebugLog("Fehler: Image.LoadBTNAt No Filehandle.");
        return 0;
    }
    const int width = file->ReadU16();
    const int height = file->ReadU16();
    if (depth == 16) depth = 15;  // glyph files hold 5-5-5 pixels
    if (!SizeAcceptable(file, depth, width, height) || !Init(width, height, depth, 0, 0)) {
        DebugLog("Fehler: Image.LoadBTNAt No Filehandle.");
        Reset();
        return 0;
    }
    ReadPixels(file);
    return 1;
}

int CImage::Save(const std::string& path, bool withRunList, const CPalette* palette) {
    if (withRunList && !HasRunList()) Compress();
    withRunList = withRunList && HasRunList();
    const int type = withRunList ? (palette ? 7 : 5) : (palette ? 6 : 1);
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        file.WriteU8(uint8_t(type));
        file.WriteU8(depth_);
        file.WriteU32(1);
        if (!SaveAt(&file)) return false;
        if (withRunList) {
            file.WriteU32(GetRunListSize());
            file.Write(runList_.data(), unsigned(runList_.size()));
        }
        if (palette) {
            uint8_t block[768] = {};
            for (int i = 0; i < 256 && i < palette->GetCount(); ++i) {
                const uint32_t c = palette->GetRGB(i);
                block[i * 3] = uint8_t(c >> 16);
                block[i * 3 + 1] = uint8_t(c >> 8);
                block[i * 3 + 2] = uint8_t(c);
            }
            file.WriteU8(0);
            file.Write(block, sizeof block);
        }
        return true;  // short writes are caught by the file's failed flag
    });
    if (!saved) DebugLog("Fehler: Image.Save Could'nt save %s.", path.c_str());
    return saved ? 1 : 0;
}

int CImage::SaveAt(CFile* file) const {
    if (!file || !file->IsOpen()) {
        DebugLog("Fehler: Image.SaveAt Could'nt save Image.");
        return 0;
    }
    file->WriteU16(width_);
    file->WriteU16(height_);
    file->WriteU32(colorKey_);
    if (!pixels_.empty()) file->Write(pixels_.data(), unsigned(pixels_.size()));
    return file->HasWriteFailed() ? 0 : 1;
}
