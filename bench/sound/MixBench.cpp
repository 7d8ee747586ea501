// CPU cost of the effect mixer: one second of 16 overlapping voices at
// 44.1 kHz stereo, pulled the way the device pulls it.

#include "platform/Platform.h"
#include "sound/AudioOutput.h"
#include "sound/SoundManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> ToneWave(int frames, int rate, double hz)
{
    std::vector<uint8_t> b;
    auto put16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    put32(36 + static_cast<uint32_t>(frames) * 2);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(static_cast<uint32_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(2 * M_PI * hz * i / rate))));
    return b;
}

// 16 looping voices of different sounds, rates and pans, so that every voice
// resamples and no two are alike.
void BM_MixSixteenVoicesOneSecond(benchmark::State& state)
{
    platform::UseHeadless();
    CSoundManager sm;
    sm.Init();
    for (int v = 0; v < 16; ++v) {
        auto wave = ToneWave(22050, v % 2 ? 22050 : 44100, 220.0 + 40 * v);
        int id = sm.LoadWaveData(wave.data(), wave.size());
        sm.PlayEx(id, 60 + v, v * 12 - 90, 20000 + 1500 * v, true);
    }
    const int frames = sound::CAudioOutput::kRate;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (auto _ : state) {
        sound::CAudioOutput::Get().Render(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames * 16);
    sm.Shutdown();
}
BENCHMARK(BM_MixSixteenVoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
