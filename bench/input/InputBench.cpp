// The input layer runs once per tick, up to twenty ticks a frame: a poll
// walks every control of the table, and game code asks for its bindings a
// few dozen times per tick.

#include "input/InputManager.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PollDeviceMode(benchmark::State& state)
{
    platform::UseHeadless();
    CInputManager manager;
    manager.Init(true);
    platform::IInputDevices& devices = platform::Input();
    int x = 0;
    for (auto _ : state) {
        devices.InjectKey(input::KEY_LEFT, (x & 1) != 0);
        devices.InjectMouseMove(x & 511, 100);
        manager.Poll();
        ++x;
    }
    benchmark::DoNotOptimize(manager.IsDownByCode(input::KEY_LEFT));
}
BENCHMARK(BM_PollDeviceMode);

void BM_PollMessageMode(benchmark::State& state)
{
    platform::UseHeadless();
    CInputManager manager;
    manager.Init(false);
    for (auto _ : state)
        manager.Poll();
    benchmark::DoNotOptimize(manager.FirstDownIndex());
}
BENCHMARK(BM_PollMessageMode);

void BM_BindingQueries(benchmark::State& state)
{
    platform::UseHeadless();
    CInputManager manager;
    manager.Init(true);
    const int codes[] = {203, 205, 200, 208, 157, 30, 32, 17, 31, 29, 36, 38, 23, 37, 57, 75, 77, 72, 80, 156};
    for (auto _ : state) {
        int down = 0;
        for (int code : codes) {
            down += manager.IsDownByCode(code);
            down += manager.WasPressedByCode(code);
        }
        benchmark::DoNotOptimize(down);
    }
}
BENCHMARK(BM_BindingQueries);

}  // namespace
