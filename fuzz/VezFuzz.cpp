// VEZ pictures (every type, animations included) and palettes, through the
// image class, the VEZ reader and the palette reader.
#include "FuzzSupport.h"
#include "graphics/Image.h"
#include "graphics/ImageFormat.h"
#include "graphics/Palette.h"
#include "util/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "picture.vez");
    CImage image;
    if (image.Load(path) && image.GetDataSize() > 0 && image.GetDepth() <= 8) {
        CPalette grey;
        image.Convert(16, &grey);
    }
    CFormatVEZ::Instance().Load(path);
    CFile file;
    if (file.Open(path, FILE_READ)) {
        CPalette palette;
        palette.LoadAt(&file);
    }
    return 0;
}
