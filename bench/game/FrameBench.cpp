// What a frame of the real program costs: the brassy binary runs headless on
// the title, in a running level and in the editor, once for a short and once
// for a long stay on that screen; the difference of the two runs' CPU time,
// divided by the frames between them (the program draws 80 a second on its
// virtual clock), is the cost of one frame with start-up taken out.
//
// BRASSY_FRAME_BIN names another build of the program to measure (an older
// one, for a before-and-after comparison on the same data).
//
// For instructions instead of time, run the same script under
//   valgrind --tool=callgrind brassy --headless --home DIR --script FILE
// and divide the inclusive count of CKestrelApp::Run's loop by the frames.

#include "RunBrassy.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFramesPerSecond = 80;
constexpr int kExtraMs = 8000;  // the long stay is this much longer

// CPU seconds (user and system) of one headless run of `script`.
double RunCpuSeconds(const fs::path& home, const fs::path& dir, const std::string& script)
{
    const fs::path scriptPath = dir / "frame.script";
    std::ofstream(scriptPath) << script;
    const char* other = std::getenv("BRASSY_FRAME_BIN");
    const std::string program = other && *other ? other : BRASSY_BIN;
    const pid_t pid = StartBrassy({program, "--headless", "--home", home.string(), "--seed", "7", "--script",
                                   scriptPath.string(), "--log", (dir / "frame.log").string()});
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `reach` leads to the screen by `startMs`; the stay there is then measured.
void FrameCost(benchmark::State& state, const std::string& reach, int startMs)
{
    const fs::path dir = fs::temp_directory_path() / ("brassy_framebench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = MakeProgramHome(dir / "home");
    const int shortEnd = startMs + 2000, longEnd = shortEnd + kExtraMs;
    for (auto _ : state) {
        const double shortRun = RunCpuSeconds(home, dir, reach + std::to_string(shortEnd) + " quit\n");
        const double longRun = RunCpuSeconds(home, dir, reach + std::to_string(longEnd) + " quit\n");
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("brassy did not run to the end of its script");
            break;
        }
        const double frames = double(kExtraMs) * kFramesPerSecond / 1000.0;
        state.SetIterationTime(std::max(longRun - shortRun, 0.0) / frames);
    }
    fs::remove_all(dir);
}

constexpr int kEscape = 1;
constexpr int kRight = 205;

void BM_TitleFrame(benchmark::State& state)
{
    FrameCost(state, Press(100, kEscape), 1000);
}

void BM_LevelFrame(benchmark::State& state)
{
    // Play, then player 1 keeps shooting notes while the monsters walk.
    FrameCost(state, Press(100, kEscape) + Click(1600, 40, 385) + Press(2500, kRight, 20000), 3000);
}

void BM_EditorFrame(benchmark::State& state)
{
    FrameCost(state, Press(100, kEscape) + Click(1600, 360, 385), 2500);
}

BENCHMARK(BM_TitleFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
