#pragma once
// CContextDescriptor: any drawable pixel area (an image, a drawing page, a
// rectangle of either) with a depth, a clip rectangle and a table of
// per-depth primitives chosen once when the depth is known. Generic drawing
// between surfaces (copies, keyed copies, constant-alpha and mask blends,
// blended fills) goes through it. Image readers return their pictures as
// descriptors.

#include "graphics/ImageData.h"

#include <cstdint>

class CGfxPage;
class CImage;
class CContextDescriptor;

// A two-surface operation after clipping: source (x, y), destination
// (dx, dy), size w × h.
struct CopySpan {
    int x, y, w, h, dx, dy;
};

class CContextDescriptor : public CImageData {
public:
    // The thirteen primitives; entries a depth does not support are empty.
    struct Primitives {
        void (*putPixel)(CContextDescriptor& self, int x, int y, uint32_t native) = nullptr;
        void (*hFill)(CContextDescriptor& self, int x1, int x2, int y, uint32_t rgb) = nullptr;
        uint32_t (*getPixel)(const CContextDescriptor& self, int x, int y) = nullptr;
        void (*copyPixel)(const uint8_t* src, uint8_t* dst) = nullptr;
        void (*blendPixel)(const uint8_t* src, uint8_t* dst, int alpha) = nullptr;
        void (*maskPixel)(const uint8_t* src, uint8_t* dst, uint8_t mask) = nullptr;
        void (*alphaCopy)(const CContextDescriptor& src, const CopySpan& span, int alpha,
                          CContextDescriptor& dst) = nullptr;
        void (*maskBlend)(const CContextDescriptor& src, const CopySpan& span, const CContextDescriptor& mask,
                          int strength, CContextDescriptor& dst) = nullptr;
        void (*scaledMaskBlend)(const CContextDescriptor& src, int x, int y, int w, int h,
                                const CContextDescriptor& mask, int strength, CContextDescriptor& dst) = nullptr;
        void (*keyAlphaCopy)(const CContextDescriptor& src, const CopySpan& span, uint32_t keyNative, int alpha,
                             CContextDescriptor& dst) = nullptr;
        void (*fillBlend)(CContextDescriptor& self, int x, int y, int w, int h, uint32_t native,
                          int alpha) = nullptr;
        void (*copyRow)(const uint8_t* srcRow, int sx, uint8_t* dstRow, int dx, int width) = nullptr;
        void (*copyRowKeyed)(const uint8_t* srcRow, int sx, uint8_t* dstRow, int dx, int width,
                             uint32_t key) = nullptr;
    };

    // Empty and hidden.
    CContextDescriptor();
    CContextDescriptor(const CContextDescriptor& other);
    // The page seen from its origin, with its clip rectangle.
    explicit CContextDescriptor(const CGfxPage& page, const CPalette* palette = nullptr);
    // The pixels of an image (drawing writes into the image).
    explicit CContextDescriptor(const CImage& image, const CPalette* palette = nullptr);
    // A rectangle of an image; it is cut to the image.
    CContextDescriptor(const CImage& image, int x, int y, int width, int height, const CPalette* palette = nullptr);
    ~CContextDescriptor() override;

    bool ConvertSelfTo(int format, int pitch = 0, bool useKey = false, uint32_t key = 0, int x = 0, int y = 0,
                       int width = 0, int height = 0) override;
    void Attach(int width, int height, int pitch, int format, uint8_t* memory) override;
    bool Create(int width, int height, int format, int pitch = 0) override;

    bool IsHidden() const { return hidden_; }
    // 1, 4, 8, 15, 16, 24 or 32; 0 when the format cannot be drawn.
    int GetDepth() const { return depth_; }
    int GetClipLeft() const { return clipLeft_; }
    int GetClipTop() const { return clipTop_; }
    int GetClipRight() const { return clipRight_; }
    int GetClipBottom() const { return clipBottom_; }
    void SetClip(int left, int top, int right, int bottom);
    const Primitives& GetPrimitives() const { return table_; }

    // Raw native values, bounded by the area (not the clip).
    void PutDirectPixel(int x, int y, uint32_t value);
    uint32_t GetDirectPixel(int x, int y) const;
    // Clipped, with RGB values.
    void PutPixel(int x, int y, uint32_t rgb);
    uint32_t GetPixel(int x, int y) const;
    void HLine(int x1, int x2, int y, uint32_t rgb);
    void Line(int x1, int y1, int x2, int y2, uint32_t rgb);

    // Two-surface operations: the source rectangle (x, y, width, height) of
    // this descriptor goes to (destX, destY) of `dest` (which may be this one).
    // A source of another format converts itself to the destination's first.
    void CopyArea(int x, int y, int width, int height, int destX, int destY, CContextDescriptor& dest);
    void AlphaCopy(int x, int y, int width, int height, int destX, int destY, int alpha, CContextDescriptor& dest);
    // Skips source pixels equal to this descriptor's colour key.
    void KeyCopy(int x, int y, int width, int height, int destX, int destY, CContextDescriptor& dest);
    // Skips source pixels equal to `keyRgb`, blends the rest with `alpha`
    // (0-255 at 15/16 bits, 0-32 at 24/32 bits).
    void KeyAlphaCopy(int x, int y, int width, int height, int destX, int destY, uint32_t keyRgb, int alpha,
                      CContextDescriptor& dest);
    // Copies the pixels whose mask byte (same position in the 8-bit `mask`) is not zero.
    void MaskCopy(int x, int y, int width, int height, int destX, int destY, const CContextDescriptor& mask,
                  CContextDescriptor& dest);
    // Blends through the 8-bit `mask` at strength 0-255.
    void MaskBlend(int x, int y, int width, int height, int destX, int destY, const CContextDescriptor& mask,
                   int strength, CContextDescriptor& dest);
    // Stretches the whole source onto (destX, destY, width, height) through a
    // mask of the source's size holding values 0-32.
    void ScaledMaskBlend(int destX, int destY, int width, int height, const CContextDescriptor& mask, int strength,
                         CContextDescriptor& dest);
    void FillBlend(int x, int y, int width, int height, uint32_t rgb, int alpha);

    uint32_t ToNative(uint32_t rgb) const;

private:
    void SetUp();
    void BuildTable();
    bool MatchFormat(CContextDescriptor& dest, bool logCopy);
    bool Clip(int& x, int& y, int& w, int& h, int& dx, int& dy, const CContextDescriptor& dest) const;

    bool hidden_ = true;
    int depth_ = 0;
    int clipLeft_ = 0, clipTop_ = 0, clipRight_ = -1, clipBottom_ = -1;
    Primitives table_;
    // Direct access keeps off memory in front of a page seen from a negative origin.
    int boundLeft_ = 0, boundTop_ = 0;
};

// Drawing depth of a format (0: none).
int DepthOfFormat(int format);
