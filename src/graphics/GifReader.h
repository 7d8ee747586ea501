#pragma once
// GIF files ("GIF Image", "*.gif"): LZW-compressed 8-bit pictures, including
// interlaced images and animated sequences with frame delays. Writes GIF89a.

#include "graphics/ImageFormat.h"

#include <cstdint>
#include <vector>

class CFormatGIF : public CImageFormat {
public:
    static CFormatGIF& Instance();

    bool CanLoad(const std::string& path) override;
    bool CanSaveSequence(const CImageSequence* sequence) override;
    bool CanSave(const CContextDescriptor* image) override;
    std::string GetName() const override { return "GIF Image"; }
    std::string GetFilter() const override { return "*.gif"; }
    std::unique_ptr<CImageSequence> Load(const std::string& path) override;
    bool SaveSequence(const std::string& path, const CImageSequence* sequence) override;
    bool Save(const std::string& path, const CContextDescriptor* image) override;
};

namespace gif {

// Decodes an LZW code stream (the data sub-blocks joined) into `out`, which
// holds the number of pixels wanted. False for a damaged stream; a stream
// that ends early leaves the remaining pixels as they were.
bool DecodeLzw(const uint8_t* data, size_t size, int minCodeSize, std::vector<uint8_t>& out);
// Compresses 8-bit indexes into an LZW code stream (not yet in sub-blocks).
std::vector<uint8_t> EncodeLzw(const uint8_t* pixels, size_t count, int minCodeSize);

}  // namespace gif
