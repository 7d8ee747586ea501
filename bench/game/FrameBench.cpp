// What a frame of the real program costs: the brassy binary runs headless on
// the title, in a running level and in the editor, once for a short and once
// for a long stay on that screen; the difference of the two runs' CPU time,
// divided by the frames between them (the program draws 80 a second on its
// virtual clock), is the cost of one frame with start-up taken out.
//
// BRASSY_FRAME_BIN names another build of the program to measure (an older
// one, for a before-and-after comparison on the same data).
//
// Start-up is the wall time from starting the program to its first frame,
// headless and in a window; the idle share is the CPU the program takes on
// the title in a window. The window cases need a display: run them under
// xvfb-run (or on a desktop), e.g.
//   xvfb-run -a build/bin/frame_bench --benchmark_filter='Startup|Idle'
//
// For instructions instead of time, run the same script under
//   valgrind --tool=callgrind brassy --headless --home DIR --script FILE
// and divide the inclusive count of CKestrelApp::Run's loop by the frames.

#include "RunBrassy.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFramesPerSecond = 80;
constexpr int kExtraMs = 8000;  // the long stay is this much longer

// Runs the program (in a window when `windowed`, on $DISPLAY) on `script`
// and waits for it; false unless it ended well. The CPU time it used is
// added to `cpuSeconds` when given.
bool RunToEnd(const fs::path& home, const fs::path& dir, const std::string& script, bool windowed,
              double* cpuSeconds = nullptr)
{
    const fs::path scriptPath = dir / "run.script";
    std::ofstream(scriptPath) << script;
    const char* other = std::getenv("BRASSY_FRAME_BIN");
    std::vector<std::string> args{other && *other ? other : BRASSY_BIN, windowed ? "-w" : "--headless", "--home",
                                  home.string(), "--seed", "7", "--script", scriptPath.string(), "--log",
                                  (dir / "run.log").string()};
    // A machine without a sound card still gets its mix pulled.
    const pid_t pid = StartBrassy(args, [] { setenv("SDL_AUDIODRIVER", "dummy", 0); });
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    if (cpuSeconds)
        *cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return true;
}

double WallNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall time from starting the program to its first frame: the script saves
// the first presented page at once, and the file's time marks the frame.
void StartupToFirstFrame(benchmark::State& state, bool windowed)
{
    if (windowed && !std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY to open a window on (run under xvfb-run)");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("brassy_startbench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = MakeProgramHome(dir / "home");
    const fs::path shot = dir / "first.bmp";
    for (auto _ : state) {
        fs::remove(shot);
        const double started = WallNow();
        struct stat info {};
        if (!RunToEnd(home, dir, "1 shot " + shot.string() + "\n2 quit\n", windowed) ||
            stat(shot.c_str(), &info) != 0) {
            state.SkipWithError("brassy did not save its first frame");
            break;
        }
        const double shown = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
        state.SetIterationTime(std::max(shown - started, 0.0));
    }
    fs::remove_all(dir);
}

// The share of a core the program takes on the title in a window: the CPU
// time of a long and a short stay, their difference over the extra seconds.
void IdleTitleInWindow(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY to open a window on (run under xvfb-run)");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("brassy_idlebench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = MakeProgramHome(dir / "home");
    const std::string title = Press(100, 1);
    double share = 0;
    for (auto _ : state) {
        double shortRun = 0, longRun = 0;
        if (!RunToEnd(home, dir, title + "3000 quit\n", true, &shortRun) ||
            !RunToEnd(home, dir, title + std::to_string(3000 + kExtraMs) + " quit\n", true, &longRun)) {
            state.SkipWithError("brassy did not run to the end of its script");
            break;
        }
        const double cpu = std::max(longRun - shortRun, 0.0) / (kExtraMs / 1000.0);
        share += cpu;
        state.SetIterationTime(cpu);
    }
    state.counters["core_percent"] = benchmark::Counter(100.0 * share, benchmark::Counter::kAvgIterations);
    fs::remove_all(dir);
}

// CPU seconds (user and system) of one headless run of `script`; -1 when
// it did not end well.
double RunCpuSeconds(const fs::path& home, const fs::path& dir, const std::string& script)
{
    double cpu = 0;
    return RunToEnd(home, dir, script, false, &cpu) ? cpu : -1.0;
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

void BM_StartupHeadless(benchmark::State& state)
{
    StartupToFirstFrame(state, false);
}

void BM_StartupWindow(benchmark::State& state)
{
    StartupToFirstFrame(state, true);
}

// Its time per iteration is CPU seconds per second on the title.
void BM_IdleTitleWindow(benchmark::State& state)
{
    IdleTitleInWindow(state);
}

BENCHMARK(BM_StartupHeadless)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTitleWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
