#pragma once
// TGA files ("TGA Image", "*.tga"): 8 (colour-mapped or grey), 15/16, 24 and
// 32 bits per pixel, raw and run-length encoded, both row orders.

#include "graphics/ImageFormat.h"

class CFormatTGA : public CImageFormat {
public:
    static CFormatTGA& Instance();

    bool CanLoad(const std::string& path) override;
    bool CanSaveSequence(const CImageSequence* sequence) override;
    bool CanSave(const CContextDescriptor* image) override;
    std::string GetName() const override { return "TGA Image"; }
    std::string GetFilter() const override { return "*.tga"; }
    std::unique_ptr<CImageSequence> Load(const std::string& path) override;
    bool SaveSequence(const std::string& path, const CImageSequence* sequence) override;
    bool Save(const std::string& path, const CContextDescriptor* image) override;
};
