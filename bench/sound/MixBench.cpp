// CPU cost of the effect mixer: one second of 16 overlapping voices at
// 44.1 kHz stereo, pulled the way the device pulls it.

#include "platform/Platform.h"
#include "sound/AudioOutput.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Builds a WAV file in memory: a 44-byte header, then the given number of 16-bit mono samples of a
// sine at hz. RIFF numbers are little-endian, so put16 writes the low byte first and put32 the low
// half first.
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
    // The RIFF size counts what follows this field: 36 more header bytes and two per sample, so
    // 22050 frames give 44136.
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
        // Odd voices get a 22050 Hz source lasting one second, even ones a 44100 Hz source lasting
        // half a second; the pitches climb from 220 to 820 Hz.
        auto wave = ToneWave(22050, v % 2 ? 22050 : 44100, 220.0 + 40 * v);
        int id = sm.LoadWaveData(wave.data(), wave.size());
        // The pan runs from -90 to 90 and the rate from 20000 to 42500 in steps of 1500, so no
        // voice lands on 22050 or 44100.
        sm.PlayEx(id, 60 + v, v * 12 - 90, 20000 + 1500 * v, true);
    }
    const int frames = sound::CAudioOutput::kRate;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (auto _ : state) {
        sound::CAudioOutput::Get().Render(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item is one voice in one output frame, so the 16 has to follow the voice count of the
    // loop above.
    state.SetItemsProcessed(state.iterations() * frames * 16);
    sm.Shutdown();
}
BENCHMARK(BM_MixSixteenVoicesOneSecond)->Unit(benchmark::kMillisecond);

// The synthesiser's share: one second of a dense General MIDI piece (eight
// channels holding four-note chords that change every eighth).
void BM_RenderMusicOneSecond(benchmark::State& state)
{
    platform::UseHeadless();
    CMusicPlayer mp;
    if (!mp.Init() || !mp.HasSoundFont()) {
        state.SkipWithError("no soundfont");
        return;
    }
    std::vector<uint8_t> track;
    for (int ch = 0; ch < 8; ++ch)
        track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(ch * 8)});
    // The note-ons have a zero delta, so the 32 notes of a step start together. Notes stay between
    // 40 and 81.
    for (int step = 0; step < 64; ++step) {
        for (int ch = 0; ch < 8; ++ch)
            for (int n = 0; n < 4; ++n)
                track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | ch),
                                           static_cast<uint8_t>(40 + ch * 4 + n * 3 + step % 5), 90});
        // The variable-length delta 0x81 0x70 is 1 * 128 + 112 = 240 ticks, half the 480-tick
        // quarter (0x01E0) in the header.
        track.insert(track.end(), {0x81, 0x70});  // an eighth later
        // The 240 ticks are already the delta of the first note-off, so here each zero delta
        // trails its event. The note formula must match the note-ons, or notes would keep
        // sounding.
        for (int ch = 0; ch < 8; ++ch)
            for (int n = 0; n < 4; ++n)
                track.insert(track.end(), {static_cast<uint8_t>(0x80 | ch),
                                           static_cast<uint8_t>(40 + ch * 4 + n * 3 + step % 5), 0, 0x00});
        // The next note-on or the end-of-track event brings its own delta; a leftover zero would
        // put the rest of the track out of step.
        track.pop_back();
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    uint32_t len = static_cast<uint32_t>(track.size());
    // The chunk length is big-endian and includes the end-of-track event, so it is taken once the
    // track is complete.
    for (int sh = 24; sh >= 0; sh -= 8)
        midi.push_back(static_cast<uint8_t>(len >> sh));
    midi.insert(midi.end(), track.begin(), track.end());
    if (!mp.LoadData(midi.data(), midi.size()) || !mp.Play(true)) {
        state.SkipWithError("piece refused");
        return;
    }
    const int frames = sound::CAudioOutput::kRate;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (auto _ : state) {
        sound::CAudioOutput::Get().Render(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    mp.Shutdown();
}
BENCHMARK(BM_RenderMusicOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
