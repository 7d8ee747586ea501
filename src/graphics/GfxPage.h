#pragma once
// Drawing pages: the frame buffer the game draws into. A page owns its pixel
// memory (rows top to bottom, pitch a multiple of 4) and is shown through the
// platform layer once per frame:
//   CWinGPage     the windowed page; 15/16-bit pages store 5-5-5 pixels.
//   CDirectXPage  the full-screen page; 5-6-5 when the display wants 5-6-5.
// There are no device contexts or window handles in this program: the one
// window belongs to the platform layer, and Blit / GFXUpdate hand the pixels
// to platform::Present.

#include "graphics/Palette.h"
#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <vector>

class CImage;

class CGfxPage {
public:
    // Pixel flags of 16-bit layouts.
    static constexpr uint32_t kFlagDib16 = 0x40000000;
    static constexpr uint32_t kFlagDisplay565 = 0xA0000000;
    static constexpr uint32_t kFlagDisplay555 = 0xC0000000;
    // Largest side a page accepts.
    static constexpr int kMaxSide = 16384;

    CGfxPage() = default;
    CGfxPage(const CGfxPage&) = delete;
    CGfxPage& operator=(const CGfxPage&) = delete;
    virtual ~CGfxPage();

    // Colour table of 1-, 4- and 8-bit pages (no operation on the base page).
    virtual void SetPalette(const CPalette& palette);
    virtual void GetPalette(CPalette& palette) const;
    // Around single drawing calls outside the frame protocol: make Pixels
    // valid, and afterwards release only what BeginDraw took.
    virtual bool BeginDraw() { return true; }
    virtual void EndDraw() {}

    // Coordinates are relative to the origin unless `absolute` is set; values
    // are native pixels of the page's depth.
    void PutPixel(int x, int y, uint32_t value, bool absolute = false);
    uint32_t GetPixel(int x, int y) const;
    void HLine(int x1, int x2, int y, uint32_t value, bool absolute = false);
    void Line(int x1, int y1, int x2, int y2, uint32_t value, bool absolute = false);
    void FillBox(int x1, int y1, int x2, int y2, uint32_t value, bool absolute = false);
    void Box(int x1, int y1, int x2, int y2, uint32_t value);
    // All four -1: the whole page.
    void SetClip(int left, int top, int right, int bottom);
    // RGB value (0xRRGGBB) to a pixel of this page (depths 15, 16, 24, 32).
    uint32_t ToNative(uint32_t rgb) const;

    // The frame's backdrop: an image without transparent parts that covers
    // the page, put at (0, 0). When the same image, unchanged, was the last
    // backdrop and all drawing since went through the page's own routines
    // (which note where they drew), only the parts drawn over are put back;
    // the page ends up the same either way.
    void PutBackdrop(CImage& image);
    // Notes drawing in the rectangle (page coordinates, inclusive); code that
    // writes into the pixels itself calls it. TouchAll: anywhere.
    void Touch(int x1, int y1, int x2, int y2) const;
    void TouchAll() const;

    uint8_t* GetPixels() const { return pixels_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetPitch() const { return pitch_; }
    int GetDepth() const { return depth_; }
    uint32_t GetPixelFlags() const { return pixelFlags_; }
    int GetClipLeft() const { return clipLeft_; }
    int GetClipTop() const { return clipTop_; }
    int GetClipRight() const { return clipRight_; }
    int GetClipBottom() const { return clipBottom_; }
    // The 16-bit layout of a 15/16-bit page as the platform names it.
    platform::PixelLayout Layout() const {
        return depth_ == 16 ? platform::PixelLayout::RGB565 : platform::PixelLayout::RGB555;
    }
    // The page as 16-bit pixels of `layout` for presentation: 15/16-bit pages
    // are returned as they are when the layout matches, other depths are
    // converted (indexed depths through the page's colour table) into `scratch`.
    const uint8_t* PresentablePixels(platform::PixelLayout layout, std::vector<uint8_t>& scratch,
                                     int& pitch) const;

    // Added to every coordinate given without the absolute flag; drawing code
    // sets them directly.
    int OriginX = 0;
    int OriginY = 0;

protected:
    // Where the page may have changed since it was last presented, for the
    // display; taken just before presenting it.
    platform::PageChanges TakeChanges() const;
    // Shared by both Create operations: stores the geometry, allocates the
    // zeroed rows and resets the clip to the whole page.
    bool SetGeometry(int width, int height, int depth);
    void Release();
    // Colour of an index of the page's colour table as 0xRRGGBB.
    virtual uint32_t IndexColor(int index) const;

    uint8_t* pixels_ = nullptr;
    int depth_ = 0;
    uint32_t pixelFlags_ = 0;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = -1, clipBottom_ = -1;
    std::unique_ptr<uint8_t[]> memory_;

private:
    // Where the page was drawn on since the last backdrop: tiles of
    // kTileW x kTileH pixels, one bit per tile in a word per row of tiles.
    // Wider pages than the word has tiles are always drawn whole.
    static constexpr int kTileW = 32, kTileH = 16;
    static bool Tiled(int width) { return (width + kTileW - 1) / kTileW <= 64; }
    mutable std::vector<uint64_t> touched_;
    mutable bool touchedAll_ = true;
    // The same since the page was last presented, for the display.
    mutable std::vector<uint64_t> sincePresent_;
    mutable bool presentAll_ = true;
    const CImage* backdrop_ = nullptr;
    uint64_t backdropSerial_ = 0;
    const uint8_t* backdropPixels_ = nullptr;
};

class CWinGPage : public CGfxPage {
public:
    CWinGPage();
    // Depths 1, 4, 8, 15, 16 (stored as 15: 5-5-5), 24, 32. 0 × 0 becomes 1 × 1.
    bool Create(int width, int height, int depth);
    void SetPalette(const CPalette& palette) override;
    void GetPalette(CPalette& palette) const override;
    // Shows the page in the window. The platform scales the page to the
    // window itself, so `stretch` only matters to platforms that cannot.
    void Blit(bool stretch = true);

protected:
    uint32_t IndexColor(int index) const override;

private:
    // The colour table: 256 entries of red, green, blue.
    uint8_t colors_[256 * 3] = {};
    std::vector<uint8_t> scratch_;
};

class CDirectXPage : public CGfxPage {
public:
    CDirectXPage() = default;
    ~CDirectXPage() override;
    // Depths 8, 15, 16, 24, 32; 15/16 follow the full-screen display layout.
    bool Create(int width, int height, int depth);
    // Callers pass 6-bit channels (0..63).
    void SetPalette(const CPalette& palette) override;
    void GetPalette(CPalette& palette) const override;
    bool BeginDraw() override;
    void EndDraw() override;

    // Frame protocol: lock, draw, Unlock, GFXUpdate (shows the page).
    bool GFXBegin();
    void Unlock();
    bool GFXUpdate();
    bool IsLocked() const { return locked_; }

protected:
    uint32_t IndexColor(int index) const override;

private:
    bool paletteChanged_ = false;
    bool locked_ = false;
    int beginState_ = 0;  // 0 none, 1 already locked at BeginDraw, 2 locked by BeginDraw
    uint8_t palette_[768] = {};
    std::vector<uint8_t> scratch_;
};
