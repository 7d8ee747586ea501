#pragma once
// The main loop's timing rules on their own, so they can be checked with
// plain numbers.

#include <cstdint>
#include <functional>

// Frame lock: true when a frame `dt` seconds after the last one comes too
// early for `lockedfps`; `sleepMs` is then how long to wait, which is
// (1000 div lockedfps) - dt * 1000 truncated, never negative.
bool FrameLockWait(int lockedfps, float dt, uint32_t& sleepMs);

// Fixed-step ticks. `reference` and `now()` are microseconds of the tick
// counter, `step` is frametime microseconds. Ticks run while now - reference
// > step; the tick that would exceed `maxUpdates()` instead resets the
// reference to now. `tick()` runs one tick and returns false to stop early
// (quit). Returns the number of ticks run. Whole microseconds keep the count
// exact however long the program runs: milliseconds in a float rounded a step
// of 0.05 up after a few minutes and lost it after about seventeen, which
// changed the game's speed.
int RunFixedSteps(int64_t& reference, int64_t step, const std::function<int64_t()>& now,
                  const std::function<int()>& maxUpdates, const std::function<bool()>& tick);

// Frames counted per whole second of rendered time.
class CFpsCounter {
public:
    void Frame(float dt);
    float Fps() const { return fps_; }

private:
    double accumulator_ = 0;
    unsigned frames_ = 0;
    float fps_ = 0;
};
