// High-score tables, of the game's fixed kind and of the variable kind.
#include "app/Score.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "scores.dat");
    CScore fixed(10, 0, true);
    if (fixed.Load(path))
        fixed.Insert(5000, "fuzz");
    CScore variable(0, 4, false);
    if (variable.Load(path))
        variable.Insert(1, "fuzz");
    return 0;
}
