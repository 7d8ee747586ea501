#pragma once
// CImage: the game's sprite. One picture in the page's pixel layout with a
// colour key, an optional run list of its opaque and transparent stretches,
// and PutImage, which draws it into a page in one of several modes. Images are
// converted to the page's depth the first time they are drawn.

#include "graphics/Palette.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CContextDescriptor;
class CFile;
class CGfxPage;

// Mode bits of PutImage (combined by OR).
enum : int {
    PUT_TRANSPARENT = 0x0001,  // skip pixels equal to the colour key
    PUT_MIRROR_X = 0x0002,     // left-right (transparent mode)
    PUT_MIRROR_Y = 0x0004,     // top-bottom (transparent mode)
    PUT_SHADOW = 0x0040,       // half brightness outside the mask's key (15/16 bits)
    PUT_ALPHAMASK = 0x0100,    // blend through the mask image's alpha bytes
    PUT_BLEND50 = 0x0200,      // 50 % blend with the page (15/16 bits)
    PUT_COMPRESSED = 0x0400,   // copy the opaque runs of the run list
    PUT_ALPHA = 0x0800,        // the image holds alpha bytes drawn in one colour
    PUT_AUTO = 0x1000,         // exactly this value: PUT_COMPRESSED when there is a run list, else 0
};

class CImage {
public:
    CImage() = default;
    CImage(int width, int height, int depth, int extra = 0, uint32_t colorKey = 0);
    CImage(const CImage& image);
    CImage& operator=(const CImage& image);
    // From a pixel record: formats 3, 4, 1, 12, 13, 11, 5, 6 and 7.
    explicit CImage(const CContextDescriptor& record);
    ~CImage() = default;

    void Reset();
    // Reset, then zero-filled pixels; false (and empty) for sizes beyond kMaxSide.
    bool Init(int width, int height, int depth, int extra = 0, uint32_t colorKey = 0);

    // VEZ files.
    int Load(const std::string& path);
    int LoadAt(CFile* file);
    int LoadBTNAt(CFile* file, int depth);
    int Save(const std::string& path, bool withRunList = false, const CPalette* palette = nullptr);
    int SaveAt(CFile* file) const;

    // RGB value to the image's own format.
    void SetColorKey(uint32_t rgb);
    // The key as RGB value; indexed images look it up in the palette.
    uint32_t GetColorKey(const CPalette* palette = nullptr) const;
    // The key in the image's own format.
    uint32_t GetRawColorKey() const { return colorKey_; }
    void SetRawColorKey(uint32_t key) {
        colorKey_ = key;
        Changed();
    }

    uint32_t GetPixel(int x, int y) const;
    static int GetFaktor(int depth);

    bool Compress();
    std::unique_ptr<CImage> Cut(int x, int y, int width, int height) const;
    bool Convert(int depth, const CPalette* palette = nullptr);
    bool GetImage(CGfxPage& page, int x, int y);
    // The same, taking only the page pixels inside the page rectangle
    // [left, right] x [top, bottom]; the rest of the image stays as it is.
    bool GetImage(CGfxPage& page, int x, int y, int left, int top, int right, int bottom);
    // Whether PUT_AUTO draws every pixel of the image: it has no run list, or
    // one without a transparent stretch.
    bool IsOpaque() const;
    int PutImage(CGfxPage& page, int x, int y, int mode = 0, CImage* mask = nullptr);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetDepth() const { return depth_; }
    int GetExtra() const { return extra_; }
    void SetExtra(int extra) { extra_ = extra; }
    uint8_t* GetData() {  // may be written through: counts as a change
        Changed();
        return pixels_.empty() ? nullptr : pixels_.data();
    }
    const uint8_t* GetData() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    size_t GetDataSize() const { return pixels_.size(); }
    // Bytes per row: 2 × width at depth 15, else depth × width / 8 rounded up.
    int GetRowSize() const { return RowSize(depth_, width_); }
    static int RowSize(int depth, int width);
    bool HasRunList() const { return !runList_.empty(); }
    const std::vector<uint8_t>& GetRunList() const { return runList_; }
    uint32_t GetRunListSize() const { return uint32_t(runList_.size()); }
    // Takes a run list read from a file; false when it does not describe this
    // image (it is then dropped).
    bool SetRunList(std::vector<uint8_t> list);
    // Whether a run list fits the image: every row's runs add up to its width.
    bool RunListValid(const std::vector<uint8_t>& list) const;

    static constexpr int kMaxSide = 16384;

    // A number no other image, and no earlier state of this one, had: it
    // changes whenever the pixels, run list or key may have changed, so a
    // page can tell that a picture it holds is still the same.
    uint64_t Serial() const { return serial_; }

private:
    bool ReadPixels(CFile* file);
    // Drawing paths of PutImage.
    void PutCompressed(CGfxPage& page, int px, int py, int sx, int sy, int w, int h);
    void PutAlpha(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, const CImage* mask);
    void PutAlphaMask(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, const CImage* mask);
    void PutBlock(CGfxPage& page, int px, int py, int sx, int sy, int w, int h);
    void PutTransparent16(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, int mode, CImage* mask);
    void PutTransparent(CGfxPage& page, int px, int py, int sx, int sy, int w, int h, int mode);
    // Offsets of each row's record in the run list (built on demand).
    const std::vector<uint32_t>& RowOffsets() const;
    // The opaque stretches of every row (built on demand from the run list).
    void BuildSpans() const;
    void DropRunIndex();
    void Changed();

    uint8_t depth_ = 0;
    std::vector<uint8_t> runList_;
    std::vector<uint8_t> pixels_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    int extra_ = 0;
    uint32_t colorKey_ = 0;
    mutable std::vector<uint32_t> rowOffsets_;
    struct Span {
        uint16_t row, start, len;
    };
    mutable std::vector<Span> spans_;
    mutable std::vector<uint32_t> rowSpans_;  // row y's spans are [rowSpans_[y], rowSpans_[y + 1])
    uint64_t serial_ = 0;
};
