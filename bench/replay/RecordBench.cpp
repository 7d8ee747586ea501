// What recording a game costs. A frame of a running game as the main loop
// makes it (one to three rounds of 20 ticks, the players' keys, the units
// moving for 12 or 13 ms) on the shipped level 1, with and without the
// recorder, and the recorder alone for the same frame. The recorder's share
// must stay below 1 % of a frame; the counters give it against the rules'
// own frame and against the 12.5 ms a frame has at 80 frames a second.

#include "game/LevelFilesHost.h"
#include "replay/GameSession.h"
#include "replay/Replay.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

// The input of a frame: the pacing and a key that changes now and then, as a
// player's does (a few times a second).
struct SFrameInput {
    int ticks;
    int ms;
    std::uint8_t keys;
};

std::vector<SFrameInput> Frames()
{
    std::mt19937 rng(1);
    std::vector<SFrameInput> frames;
    std::uint8_t keys = 0;
    for (int f = 0; f < 4096; ++f) {
        if (rng() % 20 == 0)
            keys = static_cast<std::uint8_t>(1u << (rng() % 4));
        frames.push_back({20 * static_cast<int>(1 + rng() % 3), 12 + (f & 1), keys});
    }
    return frames;
}

void GameFrames(benchmark::State& state, bool record)
{
    CLevelFilesHost host(DataPathsBelow(BRASSY_HOME_DIR));
    const std::vector<SFrameInput> frames = Frames();
    std::size_t next = 0;
    std::unique_ptr<CLevel> level;
    std::unique_ptr<CReplayRecorder> recorder;
    std::unique_ptr<CGameSession> session;
    auto start = [&] {
        session.reset();
        level = std::make_unique<CLevel>();
        level->SetHost(&host);
        level->m_settings.players = 1;
        level->m_players[0].lives = 3;
        recorder = std::make_unique<CReplayRecorder>();
        session = std::make_unique<CGameSession>(*level, record ? recorder.get() : nullptr);
        session->Start(7);
    };
    start();
    for (auto _ : state) {
        const SFrameInput& frame = frames[next++ % frames.size()];
        for (int t = 0; t < frame.ticks; ++t)
            session->Tick();
        session->SetKeys(0, frame.keys);
        session->Frame(frame.ms);
        if (session->IsOver()) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
}

void BM_GameFrame(benchmark::State& state) { GameFrames(state, false); }
void BM_GameFrameRecorded(benchmark::State& state) { GameFrames(state, true); }

// The recorder's own part of the same frames.
void BM_RecorderFrame(benchmark::State& state)
{
    const std::vector<SFrameInput> frames = Frames();
    std::size_t next = 0;
    auto recorder = std::make_unique<CReplayRecorder>();
    for (auto _ : state) {
        const SFrameInput& frame = frames[next++ % frames.size()];
        for (int t = 0; t < frame.ticks; ++t)
            recorder->Tick();
        recorder->Keys(0, frame.keys);
        recorder->Frame(frame.ms);
        // A ten-minute game is 48 000 frames; a fresh recorder after that
        // keeps the buffer the size a game has.
        if (recorder->Frames() == 48000) {
            state.PauseTiming();
            recorder = std::make_unique<CReplayRecorder>();
            state.ResumeTiming();
        }
    }
    // Per cent of the 12.5 ms a frame has at 80 frames a second: the time
    // per frame over 125 microseconds.
    state.counters["percent_of_80fps_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.0125 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GameFrame);
BENCHMARK(BM_GameFrameRecorded);
BENCHMARK(BM_RecorderFrame);

}  // namespace
