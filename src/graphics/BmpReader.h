#pragma once
// BMP files ("BMP Image", "*.bmp"): 1, 4, 8, 16, 24 and 32 bits per pixel,
// both row orders, RLE8/RLE4, 16-bit bit fields. Writes uncompressed files.

#include "graphics/ImageFormat.h"

class CFormatBMP : public CImageFormat {
public:
    static CFormatBMP& Instance();

    bool CanLoad(const std::string& path) override;
    bool CanSaveSequence(const CImageSequence* sequence) override;
    bool CanSave(const CContextDescriptor* image) override;
    std::string GetName() const override { return "BMP Image"; }
    std::string GetFilter() const override { return "*.bmp"; }
    std::unique_ptr<CImageSequence> Load(const std::string& path) override;
    bool SaveSequence(const std::string& path, const CImageSequence* sequence) override;
    bool Save(const std::string& path, const CContextDescriptor* image) override;
};
