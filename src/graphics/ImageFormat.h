#pragma once
// Image files: the reader interface every file type implements, the image
// sequence the readers return, the process-wide reader registry with
// LoadImage, the VEZ reader, and a small cache that opens each file once
// while a set of images is loaded.

#include "graphics/ContextDescriptor.h"
#include "graphics/Image.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One picture of a frame; tag 0 for single images.
struct CImageLayer {
    std::unique_ptr<CContextDescriptor> image;
    int tag = 0;
};

struct CImageFrame {
    std::vector<CImageLayer> layers;
    int delay = 0;  // milliseconds
};

// What every reader returns: frames of layers. Owns everything in it.
class CImageSequence {
public:
    // Appends a frame holding one layer.
    void AddImage(std::unique_ptr<CContextDescriptor> image, int delay = 0, int tag = 0);
    std::vector<CImageFrame>& Frames() { return frames_; }
    const std::vector<CImageFrame>& Frames() const { return frames_; }
    size_t GetFrameCount() const { return frames_.size(); }
    // The first layer of the first frame, or nullptr.
    CContextDescriptor* GetFirstImage() const;
    // Takes the first layer of the first frame out of the sequence.
    std::unique_ptr<CContextDescriptor> TakeFirstImage();

private:
    std::vector<CImageFrame> frames_;
};

class CImageFormat {
public:
    virtual ~CImageFormat() = default;
    // Opens the file and checks its signature.
    virtual bool CanLoad(const std::string& path) = 0;
    virtual bool CanSaveSequence(const CImageSequence* sequence) = 0;
    virtual bool CanSave(const CContextDescriptor* image) = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetFilter() const = 0;
    // nullptr when the file cannot be read.
    virtual std::unique_ptr<CImageSequence> Load(const std::string& path) = 0;
    virtual bool SaveSequence(const std::string& path, const CImageSequence* sequence) = 0;
    virtual bool Save(const std::string& path, const CContextDescriptor* image) = 0;
};

// The VEZ reader ("VEZ Image", "*.vez").
class CFormatVEZ : public CImageFormat {
public:
    static CFormatVEZ& Instance();

    bool CanLoad(const std::string& path) override;
    bool CanSaveSequence(const CImageSequence* sequence) override;
    bool CanSave(const CContextDescriptor* image) override;
    std::string GetName() const override { return "VEZ Image"; }
    std::string GetFilter() const override { return "*.vez"; }
    std::unique_ptr<CImageSequence> Load(const std::string& path) override;
    bool SaveSequence(const std::string& path, const CImageSequence* sequence) override;
    bool Save(const std::string& path, const CContextDescriptor* image) override;
};

// Enters a reader (which lives for the whole process) under its GetName().
// Readers are tried in the order "BMP Image", "GIF Image", "VEZ Image",
// "TGA Image", then any other name in ascending order.
void RegisterImageFormat(CImageFormat& format);
// The registered readers in the order LoadImage tries them.
std::vector<CImageFormat*> GetImageFormats();
// The reader registered under `name`, or nullptr.
CImageFormat* FindImageFormat(const std::string& name);

// Loads a picture with the first reader that accepts the file. nullptr when
// none succeeds; `reader` (when given) receives the reader that loaded it.
std::unique_ptr<CContextDescriptor> LoadImage(const std::string& path, CImageFormat** reader = nullptr);

// Opens each image file once while a set is loaded: many images are cut from
// the same sheet.
class CImageFileCache {
public:
    struct Entry {
        std::unique_ptr<CImage> image;      // the whole file in its own depth
        std::unique_ptr<CPalette> palette;  // the file's palette, if it has one
    };
    // nullptr when the file cannot be loaded (also remembered).
    const Entry* Load(const std::string& path);
    void Clear() { entries_.clear(); }
    size_t Size() const { return entries_.size(); }

private:
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};
