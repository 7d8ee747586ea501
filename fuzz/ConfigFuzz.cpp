// The configuration file.
#include "app/Config.h"
#include "FuzzSupport.h"

// LoadConfig takes a path, so the input goes through a scratch file; the callback returns codes
// unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    const std::string path = fuzz::AsFile(data, size, "config.xml");
    CConfig config;
    config.LoadConfig(path, [](int code) { return code; });
    return 0;
}
