#pragma once
// Shared pieces of the fuzz harnesses: a quiet log, and the input as a file
// for the readers that only open paths.

#include "util/DebugLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz {

// The readers log every damaged input; the log would cost more than the
// reading, so its lines go nowhere.
inline void QuietLog()
{
    static const bool once = [] {
        debuglog::SetSink([](const std::string&) {});
        return true;
    }();
    (void)once;
}

// A scratch folder of this process, removed at exit; in memory when the
// machine has /dev/shm, since every input is written there once.
inline const std::string& ScratchDir()
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : base && *base ? base : "/tmp";
        std::string pattern = root + "/brassy_fuzz_XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        static std::string remove = pattern;
        std::atexit([] { std::system(("rm -rf '" + remove + "'").c_str()); });
        return pattern;
    }();
    return dir;
}

// Writes the input to ScratchDir()/name and answers the path.
inline std::string AsFile(const uint8_t* data, size_t size, const std::string& name)
{
    const std::string path = ScratchDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzz
