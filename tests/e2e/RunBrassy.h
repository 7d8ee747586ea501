#pragma once
// Starts the real brassy binary and waits for it.
//
// RunBrassy: with the given arguments (the first is the program path); returns
// its exit code, or -1 when it did not exit normally. WaitBrassy: waits for a
// started program; one still running after the wall-clock limit is killed
// and the test fails, so a hung program never outlives its test.
// RunBrassyScript: the usual end-to-end run: headless, on a program directory,
// with a seed, a script and a log file; the script and the log are kept in the
// work directory under the tag, so several runs of one test stay apart.
// SShot: a screenshot the script's "shot" wrote, read back pixel by pixel.
// Click/Press: script lines in the program's own terms. MakeProgramHome: a
// program directory with a copy of the built data tree (the pictures and
// sounds are only read, so they are linked). TestWorkDir: the running test's
// own scratch directory. FindLine: the first log line at or after `from` that
// starts with the prefix, or -1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

inline std::string Click(int ms, int x, int y, const char* button = "left")
{
    std::ostringstream s;
    s << ms << " mouse " << x << " " << y << "\n"
      << ms + 50 << " button " << button << " down\n"
      << ms + 100 << " button " << button << " up\n";
    return s.str();
}

inline std::string Press(int ms, int code, int holdMs = 30)
{
    std::ostringstream s;
    s << ms << " key " << code << " down\n" << ms + holdMs << " key " << code << " up\n";
    return s.str();
}

// A fresh work directory for the running test: the prefix, the test's name
// and the process id, so cases and concurrent runs stay apart.
inline std::filesystem::path TestWorkDir(const std::string& prefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / (prefix + info->name() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

inline std::filesystem::path MakeProgramHome(const std::filesystem::path& home)
{
    namespace fs = std::filesystem;
    fs::create_directories(home);
    fs::copy(fs::path(BRASSY_HOME_DIR) / "data", home / "data", fs::copy_options::recursive);
    fs::create_directory_symlink(fs::path(BRASSY_HOME_DIR) / "images", home / "images");
    fs::create_directory_symlink(fs::path(BRASSY_HOME_DIR) / "sfx", home / "sfx");
    return home;
}

inline int FindLine(const std::vector<std::string>& log, const std::string& prefix, int from = 0)
{
    for (std::size_t i = static_cast<std::size_t>(from < 0 ? 0 : from); i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

// Starts the program without waiting for it; inChild runs in the child just
// before the program replaces it (to change its environment, say).
inline pid_t StartBrassy(std::vector<std::string> args, const std::function<void()>& inChild = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (inChild)
            inChild();
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A scripted headless run takes seconds; the limit is for a program that
// hangs, and leaves room for a sanitized build on a loaded machine.
constexpr int kBrassyRunLimitSeconds = 300;

inline int WaitBrassy(pid_t pid, int limitSeconds = kBrassyRunLimitSeconds)
{
    if (pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "brassy (pid " << pid << ") still running after " << limitSeconds << " s; killed";
    return -1;
}

inline int RunBrassy(std::vector<std::string> args, const std::function<void()>& inChild = {},
                     int limitSeconds = kBrassyRunLimitSeconds)
{
    return WaitBrassy(StartBrassy(std::move(args), inChild), limitSeconds);
}

struct SBrassyRun {
    int exitCode = -1;
    std::vector<std::string> log;  // the debug log, one entry per line
};

inline SBrassyRun RunBrassyScript(const std::filesystem::path& home, const std::filesystem::path& workDir,
                                  const std::string& script, const std::string& tag = "run",
                                  const std::string& seed = "7", const std::function<void()>& inChild = {})
{
    const std::filesystem::path scriptPath = workDir / (tag + ".script");
    const std::filesystem::path logPath = workDir / (tag + ".log");
    std::ofstream(scriptPath) << script;
    std::error_code ignored;
    std::filesystem::remove(logPath, ignored);  // no stale lines from an earlier run
    SBrassyRun run;
    run.exitCode = RunBrassy({BRASSY_BIN, "--headless", "--home", home.string(), "--seed", seed, "--script",
                              scriptPath.string(), "--log", logPath.string()},
                             inChild);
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
