#pragma once
// The main loop's timing rules on their own, so they can be checked with
// plain numbers.

#include <cstdint>
#include <functional>

// Frame lock: true when a frame `dt` seconds after the last one comes too
// early for `lockedfps`; `sleepMs` is then how long to wait, which is
// (1000 div lockedfps) - dt * 1000 truncated, never negative.
bool FrameLockWait(int lockedfps, float dt, uint32_t& sleepMs);

// Fixed-step ticks. `reference` and `now()` are milliseconds of the tick
// counter, `step` is frametime * 0.001. Ticks run while now - reference >
// step; the tick that would exceed `maxUpdates()` instead resets the
// reference to now. `tick()` runs one tick and returns false to stop early
// (quit). Returns the number of ticks run.
int RunFixedSteps(float& reference, float step, const std::function<float()>& now,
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
