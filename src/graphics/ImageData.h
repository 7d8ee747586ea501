#pragma once
// CImageData describes one pixel buffer: rows of pixels in one of the formats
// of pixfmt, optionally with a palette and a colour key. It either owns its
// memory (Create, ConvertSelfTo, readers) or describes someone else's (Attach).

#include "graphics/Palette.h"
#include "graphics/PixelFormat.h"

#include <cstdint>
#include <memory>

class CImageData {
public:
    CImageData() = default;
    CImageData(const CImageData& other);
    CImageData& operator=(const CImageData&) = delete;
    virtual ~CImageData();

    // Rewrites the image in another format; the rectangle (x, y, width, height)
    // is converted (0 width/height: the whole image; pitch 0: the line size).
    virtual bool ConvertSelfTo(int format, int pitch = 0, bool useKey = false, uint32_t key = 0, int x = 0,
                               int y = 0, int width = 0, int height = 0);
    // Describes memory owned by someone else; pitch 0 means the line size.
    virtual void Attach(int width, int height, int pitch, int format, uint8_t* memory);
    // Allocates zeroed pixel memory; pitch 0 means the line size.
    virtual bool Create(int width, int height, int format, int pitch = 0);

    int GetDepth() const { return pixfmt::Depth(format_); }
    int GetBytesPerPixel() const { return pixfmt::BytesPerPixel(format_); }
    int GetLineSize() const { return pixfmt::LineSize(format_, width_); }
    size_t GetSize() const { return size_t(pitch_) * size_t(height_); }
    // Row `row`, or row 0 when the row lies outside the image.
    uint8_t* GetRowAddress(int row) const;
    // Byte holding pixel (x, y), or the first pixel byte when outside the image.
    uint8_t* GetPixelAddress(int x, int y) const;

    uint8_t* GetPixels() const { return pixels_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetPitch() const { return pitch_; }
    int GetFormat() const { return format_; }
    bool OwnsPixels() const { return owned_ != nullptr; }

    CPalette* GetPalette() const { return palette_.get(); }
    void SetPalette(std::unique_ptr<CPalette> palette) { palette_ = std::move(palette); }
    void DropPalette() { palette_.reset(); }

    uint32_t GetColorKey() const { return colorKey_; }
    void SetColorKey(uint32_t key) { colorKey_ = key; }
    bool GetUseColorKey() const { return useColorKey_; }
    void SetUseColorKey(bool use) { useColorKey_ = use; }

    // The largest image any record accepts; larger requests (damaged files)
    // fail instead of allocating.
    static constexpr int kMaxSide = 16384;

protected:
    void FreePixels();

    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    int lineSize_ = 0;
    uint32_t colorKey_ = 0;
    int format_ = 0;
    std::unique_ptr<CPalette> palette_;
    std::unique_ptr<uint8_t[]> owned_;
    bool useColorKey_ = false;
};
