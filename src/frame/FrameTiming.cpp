/*
 * Works out frame waits, fixed steps and the frame rate from times the caller supplies, without
 * reading a clock itself.
 */
#include "frame/FrameTiming.h"

#include <cmath>

bool FrameLockWait(int lockedfps, float dt, uint32_t& sleepMs)
{
    sleepMs = 0;
    if (lockedfps <= 0 || !(dt < 1.0f / static_cast<float>(lockedfps)))
        return false;
    // The division is whole: at 60 fps it gives 16, so a dt of 0.0165 is early yet sleeps 0 ms.
    float ms = static_cast<float>(1000 / lockedfps) - dt * 1000.0f;
    if (ms > 0)
        sleepMs = static_cast<uint32_t>(ms);
    return true;
}

int RunFixedSteps(int64_t& reference, int64_t step, const std::function<int64_t()>& now,
                  const std::function<int()>& maxUpdates, const std::function<bool()>& tick)
{
    int count = 0;
    int64_t t = now();
    while (t - reference > step) {
        if (++count > maxUpdates()) {
            reference = t;
            return count - 1;
        }
        bool go = tick();
        // Moves by one step, not to t, so the remainder carries over.
        reference += step;
        if (!go)
            return count;
        t = now();
    }
    return count;
}

void CFpsCounter::Frame(float dt)
{
    ++frames_;
    if (std::floor(accumulator_ + dt) > std::floor(accumulator_)) {
        fps_ = static_cast<float>(frames_);
        frames_ = 0;
    }
    accumulator_ += dt;
}
