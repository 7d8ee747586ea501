// Bitmap font files.
#include "FuzzSupport.h"
#include "graphics/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "font.fnt");
    CFont font;
    // Text is measured only after a successful load, so a refused file ends the run here without
    // GetTextWidth.
    if (font.LoadFNT(path, 16, 0xF81F))
        font.GetTextWidth("Brassy Blarin' 0123456789");
    return 0;
}
