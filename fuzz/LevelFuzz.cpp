// Level files: the loader, then what the game reads from a loaded level.
#include "FuzzSupport.h"
#include "game/Level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "level.dat");
    CLevel level;
    if (level.LoadLevelFile(path)) {
        // Every cell, as the game and the editor look at them.
        int x = 0, y = 0;
        level.FindRespawnPoint(0, x, y);
        for (int cy = 0; cy < level.Height(); ++cy)
            for (int cx = 0; cx < level.Width(); ++cx)
                level.ShapeAround(cx, cy);
    }
    return 0;
}
