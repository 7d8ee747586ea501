// TGA pictures.
#include "FuzzSupport.h"
#include "graphics/TgaReader.h"
#include "graphics/ImageFormat.h"

// Hands the input, as a file, to the TGA loader and ignores whether it loads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "picture.tga");
    CFormatTGA::Instance().Load(path);
    return 0;
}
