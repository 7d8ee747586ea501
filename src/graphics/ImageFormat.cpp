/*
 * Finds a reader for an image path and carries the VEZ reader and writer. LoadImage asks the
 * registered readers in rank order, takes the first sequence that yields a picture and moves that
 * picture out of it; CImageFileCache::Load sits on top and remembers the outcome for each path.
 * The registry is filled on its first use, and RegisterImageFormat, GetImageFormats and
 * FindImageFormat all reach it through GetRegistry. On the VEZ side, Load and WriteVez must agree
 * on the same 14-byte header, raw rows and optional palette block.
 */
#include "graphics/ImageFormat.h"

#include "graphics/BmpReader.h"
#include "graphics/GifReader.h"
#include "graphics/TgaReader.h"

#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// ------------------------------------------------------------------ sequence

void CImageSequence::AddImage(std::unique_ptr<CContextDescriptor> image, int delay, int tag) {
    CImageFrame frame;
    frame.delay = delay;
    frame.layers.push_back(CImageLayer{std::move(image), tag});
    frames_.push_back(std::move(frame));
}

CContextDescriptor* CImageSequence::GetFirstImage() const {
    if (frames_.empty() || frames_[0].layers.empty()) return nullptr;
    return frames_[0].layers[0].image.get();
}

// The emptied layer stays in the sequence, so GetFirstImage returns nullptr afterwards and
// SaveSequence skips that frame.
std::unique_ptr<CContextDescriptor> CImageSequence::TakeFirstImage() {
    if (frames_.empty() || frames_[0].layers.empty()) return nullptr;
    return std::move(frames_[0].layers[0].image);
}

// ------------------------------------------------------------------ registry

namespace {

// Names outside the table share rank 4; ReaderOrder then sorts them by name.
int Rank(const std::string& name) {
    static const char* const order[] = {"BMP Image", "GIF Image", "VEZ Image", "TGA Image"};
    for (int i = 0; i < 4; ++i)
        if (name == order[i]) return i;
    return 4;
}

// Rank decides first, the name breaks ties: "TGA Image" (3) comes before "ABC Image" (4) despite
// the alphabet. Two keys are equal only when the names are, so each name has one slot.
struct ReaderOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        const int ra = Rank(a), rb = Rank(b);
        return ra != rb ? ra < rb : a < b;
    }
};

using Registry = std::map<std::string, CImageFormat*, ReaderOrder>;

Registry& GetRegistry() {
    static Registry registry;
    static bool builtIn = false;
    // The built-in readers go in before any caller gets the map. A reader registered later under a
    // built-in name therefore replaces that one instead of being overwritten by it.
    if (!builtIn) {
        builtIn = true;
        // The readers this library carries itself.
        registry[CFormatVEZ::Instance().GetName()] = &CFormatVEZ::Instance();
        registry[CFormatBMP::Instance().GetName()] = &CFormatBMP::Instance();
        registry[CFormatGIF::Instance().GetName()] = &CFormatGIF::Instance();
        registry[CFormatTGA::Instance().GetName()] = &CFormatTGA::Instance();
    }
    return registry;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    // tolower is undefined for negative values other than EOF, hence the casts for characters
    // above 127.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

// 67,108,864 bytes, as much as 4096 x 4096 pixels at 32 bits. The side limit alone would let 16384
// x 16384 through, which is four times this even at 8 bits.
constexpr size_t kMaxImageBytes = size_t(64) << 20;

int FormatOfVezDepth(int depth) {
    switch (depth) {
    case 8: return pixfmt::Indexed8;
    case 15: return pixfmt::RGB555;
    case 16: return pixfmt::RGB565;
    case 24: return pixfmt::RGB24;
    case 32: return pixfmt::XRGB32;
    default: return pixfmt::None;
    }
}

// Inverse of FormatOfVezDepth, except that both 32-bit formats share depth 32: an ARGB32 image
// comes back as XRGB32. 0 means the format cannot be stored; CanSave and Save test for it.
int VezDepthOfFormat(int format) {
    switch (format) {
    case pixfmt::Indexed8: return 8;
    case pixfmt::RGB555: return 15;
    case pixfmt::RGB565: return 16;
    case pixfmt::RGB24: return 24;
    case pixfmt::XRGB32:
    case pixfmt::ARGB32: return 32;
    default: return 0;
    }
}

}  // namespace

void RegisterImageFormat(CImageFormat& format) { GetRegistry()[format.GetName()] = &format; }

std::vector<CImageFormat*> GetImageFormats() {
    std::vector<CImageFormat*> formats;
    for (const auto& [name, format] : GetRegistry()) formats.push_back(format);
    return formats;
}

CImageFormat* FindImageFormat(const std::string& name) {
    Registry& registry = GetRegistry();
    const auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

// A reader that accepts the signature but then fails to load does not end the search; the next one
// is tried. `reader` is written only on success.
std::unique_ptr<CContextDescriptor> LoadImage(const std::string& path, CImageFormat** reader) {
    for (CImageFormat* format : GetImageFormats()) {
        if (!format->CanLoad(path)) continue;
        std::unique_ptr<CImageSequence> sequence = format->Load(path);
        if (!sequence || !sequence->GetFirstImage()) continue;
        if (reader) *reader = format;
        return sequence->TakeFirstImage();
    }
    return nullptr;
}

// ------------------------------------------------------------------ VEZ reader

CFormatVEZ& CFormatVEZ::Instance() {
    static CFormatVEZ instance;
    return instance;
}

// Judges by the first byte alone, while Load also wants the path to end in "VEZ". LoadImage copes
// with the difference by moving on when Load returns nullptr.
bool CFormatVEZ::CanLoad(const std::string& path) {
    CFile file;
    if (!file.Open(path, FILE_READ)) return false;
    uint8_t type = 0;
    if (file.Read(&type, 1) != 1) return false;
    return type == 1 || type == 5 || type == 6 || type == 7;
}

bool CFormatVEZ::CanSaveSequence(const CImageSequence* sequence) { return sequence != nullptr; }

bool CFormatVEZ::CanSave(const CContextDescriptor* image) {
    return image && VezDepthOfFormat(image->GetFormat()) != 0;
}

std::unique_ptr<CImageSequence> CFormatVEZ::Load(const std::string& path) {
    if (!EndsWithNoCase(path, "VEZ")) return nullptr;
    CFile file;
    if (!file.Open(path, FILE_READ)) return nullptr;
    auto record = std::make_unique<CContextDescriptor>();
    const int type = file.ReadU8();
    if (type == 1 || type == 5 || type == 6 || type == 7) {
        const int depth = file.ReadU8();
        file.ReadU32();  // version
        const int width = file.ReadU16();
        const int height = file.ReadU16();
        file.ReadU32();  // colour key: records carry none
        const int format = FormatOfVezDepth(depth);
        const size_t bytes = size_t(pixfmt::LineSize(format, width)) * size_t(height);
        // Raw pixels: the rest of the file (14 bytes of header read) must
        // hold them.
        const size_t left = file.GetSize() > 14 ? file.GetSize() - 14 : 0;
        if (bytes > kMaxImageBytes || bytes > left || width > CImageData::kMaxSide ||
            height > CImageData::kMaxSide) {
            DebugLog("CFormatVEZ::Load %s: image of %dx%d at %d bits is too large.", path.c_str(), width, height,
                     depth);
            return nullptr;
        }
        // Pitch 0 makes the rows follow each other without gaps, as in the file, so one read fills
        // the whole block.
        if (!record->Create(width, height, format, 0)) return nullptr;
        if (record->GetSize() > 0) file.Read(record->GetPixels(), unsigned(record->GetSize()));
        if (type == 5 || type == 7) {
            // The run list is passed over to reach the palette behind it. Its size is cut to the
            // file size before the conversion to long, where a huge value could turn negative.
            const uint32_t size = file.ReadU32();
            file.Seek(long(std::min<uint32_t>(size, file.GetSize())), SEEK_ORIGIN_CURRENT);
        }
        // Without a palette in the file the record must not show one: CImageFileCache copies
        // whatever GetPalette returns.
        if (type == 1 || type == 5) record->DropPalette();
        if (type == 6 || type == 7) {
            // One byte stands before the 768 bytes of colours; WriteVez writes it as 0.
            file.ReadU8();
            if (record->GetPalette()) record->GetPalette()->LoadAt(&file);
        }
    }
    auto sequence = std::make_unique<CImageSequence>();
    sequence->AddImage(std::move(record));
    return sequence;
}

namespace {
bool WriteVez(CFile& file, const CContextDescriptor* image, int depth);
}  // namespace

// The format is checked before SaveFileSafely is called, so an image that cannot be stored never
// gets as far as the target path.
bool CFormatVEZ::Save(const std::string& path, const CContextDescriptor* image) {
    if (!image) return false;
    const int depth = VezDepthOfFormat(image->GetFormat());
    if (depth == 0) return false;
    return SaveFileSafely(path, [&](CFile& file) { return WriteVez(file, image, depth); });
}

namespace {
// Writes type 6 with a palette and type 1 without, never a run list. The order and widths of the
// header fields must match what Load reads.
bool WriteVez(CFile& file, const CContextDescriptor* image, int depth) {
    const bool withPalette = image->GetPalette() != nullptr;
    file.WriteU8(withPalette ? 6 : 1);
    file.WriteU8(uint8_t(depth));
    file.WriteU32(1);
    file.WriteU16(uint16_t(image->GetWidth()));
    file.WriteU16(uint16_t(image->GetHeight()));
    file.WriteU32(0);
    // Rows of line size: that is what every reader expects, whatever pitch
    // the record has in memory.
    const int line = image->GetLineSize();
    for (int y = 0; y < image->GetHeight() && image->GetPixels(); ++y)
        file.Write(image->GetPixels() + size_t(y) * image->GetPitch(), unsigned(line));
    if (withPalette) {
        // The block has a fixed size because CPalette::LoadAt reads 256 entries: shorter palettes
        // are padded with black, longer ones cut. Each entry goes out as red, green, blue, so
        // 0xFF8000 becomes FF 80 00.
        uint8_t block[768] = {};
        const CPalette& palette = *image->GetPalette();
        for (int i = 0; i < 256 && i < palette.GetCount(); ++i) {
            const uint32_t c = palette.GetRGB(i);
            block[i * 3] = uint8_t(c >> 16);
            block[i * 3 + 1] = uint8_t(c >> 8);
            block[i * 3 + 2] = uint8_t(c);
        }
        file.WriteU8(0);
        file.Write(block, sizeof block);
    }
    return !file.HasWriteFailed();
}
}  // namespace

// A single frame becomes an ordinary picture through Save. Type 8 is not among the types CanLoad
// accepts, so this reader does not take the animation files back.
bool CFormatVEZ::SaveSequence(const std::string& path, const CImageSequence* sequence) {
    if (path.empty() || !sequence) return false;
    if (sequence->GetFrameCount() == 1) return Save(path, sequence->GetFirstImage());
    // Several frames: an animation file (type 8) of the frames' first layers.
    std::vector<std::unique_ptr<CImage>> images;
    std::vector<float> delays;
    for (const CImageFrame& frame : sequence->Frames()) {
        // Skipped frames add to neither list, so images and delays keep matching indexes, and the
        // count written below comes from images rather than from the sequence.
        if (frame.layers.empty() || !frame.layers[0].image) continue;
        images.push_back(std::make_unique<CImage>(*frame.layers[0].image));
        delays.push_back(float(frame.delay) * 0.001f);
    }
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        file.WriteU8(8);
        // SaveAt writes size, colour key and pixels but no depth, so the depth stands once here,
        // taken from the first image.
        file.WriteU8(images.empty() ? 0 : uint8_t(images[0]->GetDepth()));
        file.WriteU32(uint32_t(images.size()));
        file.WriteU32(3);  // forward, wrapping
        for (size_t i = 0; i < images.size(); ++i) {
            uint32_t bits = 0;
            // Stores the float's bit pattern, not a rounded integer: 1000 ms becomes 1.0f and is
            // written as 0x3F800000.
            std::memcpy(&bits, &delays[i], sizeof bits);
            file.WriteU32(bits);
            file.WriteU32(0);
            if (!images[i]->SaveAt(&file)) return false;
        }
        return true;
    });
    if (!saved) DebugLog("Fehler: Animation.Save Could'nt save %s.", path.c_str());
    return saved;
}

// ------------------------------------------------------------------ cache

const CImageFileCache::Entry* CImageFileCache::Load(const std::string& path) {
    const auto it = entries_.find(path);
    // A stored nullptr counts as a hit too, so a failed file is not tried again until Clear.
    if (it != entries_.end()) return it->second.get();
    std::unique_ptr<Entry> entry;
    if (std::unique_ptr<CContextDescriptor> record = LoadImage(path)) {
        entry = std::make_unique<Entry>();
        entry->image = std::make_unique<CImage>(*record);
        // Copied, because the record is destroyed at the end of this block.
        if (record->GetPalette()) entry->palette = std::make_unique<CPalette>(*record->GetPalette());
        if (!entry->image->GetData()) entry.reset();
    }
    // Taken before the move empties `entry`. The Entry itself does not move in memory, so the
    // pointer holds until Clear or the end of the cache.
    const Entry* result = entry.get();
    entries_[path] = std::move(entry);
    return result;
}
