#pragma once
// Starts the real brassy binary and waits for it.
//
// RunBrassy: with the given arguments (the first is the program path); returns
// its exit code, or -1 when it did not exit normally.
// RunBrassyScript: the usual end-to-end run: headless, on a program directory,
// with a seed, a script and a log file; the script and the log are kept in the
// work directory under the tag, so several runs of one test stay apart.
// SShot: a screenshot the script's "shot" wrote, read back pixel by pixel.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

inline int RunBrassy(std::vector<std::string> args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

struct SBrassyRun {
    int exitCode = -1;
    std::vector<std::string> log;  // the debug log, one entry per line
};

inline SBrassyRun RunBrassyScript(const std::filesystem::path& home, const std::filesystem::path& workDir,
                                  const std::string& script, const std::string& tag = "run",
                                  const std::string& seed = "7")
{
    const std::filesystem::path scriptPath = workDir / (tag + ".script");
    const std::filesystem::path logPath = workDir / (tag + ".log");
    std::ofstream(scriptPath) << script;
    std::error_code ignored;
    std::filesystem::remove(logPath, ignored);  // no stale lines from an earlier run
    SBrassyRun run;
    run.exitCode = RunBrassy({BRASSY_BIN, "--headless", "--home", home.string(), "--seed", seed, "--script",
                              scriptPath.string(), "--log", logPath.string()});
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);)
        run.log.push_back(line);
    return run;
}

struct SShot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> data;  // 24-bit rows, bottom-up, padded to 4 bytes

    bool Load(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
            return false;
        auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
        };
        width = static_cast<int>(u32(18));
        height = static_cast<int>(u32(22));
        const std::uint32_t offset = u32(10);
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || file[28] != 24)
            return false;
        const std::size_t need = offset + static_cast<std::size_t>(Pitch()) * static_cast<std::size_t>(height);
        if (file.size() < need)
            return false;
        data.assign(file.begin() + offset, file.begin() + static_cast<long>(need));
        return true;
    }
    int Pitch() const { return (width * 3 + 3) & ~3; }
    // 0xRRGGBB of the pixel; (0, 0) is the top left corner.
    std::uint32_t Pixel(int x, int y) const
    {
        const std::uint8_t* p = &data[static_cast<std::size_t>(height - 1 - y) * Pitch() + static_cast<std::size_t>(x) * 3];
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
};
