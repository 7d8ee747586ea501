/*
 * Keeps one process-wide millisecond count that moves on when the clock is asked to sleep, a loop
 * pass is reported or Advance is called. These all go through MoveOn, which adds the step and then
 * calls the registered listeners with the old and the new time, in order of id.
 */
#include "platform/headless/HeadlessClock.h"

#include <map>

namespace platform::headless {

namespace {

struct Listeners {
    int nextId = 1;
    std::map<int, std::function<void(uint64_t, uint64_t)>> byId;
};

Listeners& AllListeners()
{
    // Never destroyed: an audio output closed during static destruction
    // still removes its listener from here.
    static Listeners* listeners = new Listeners;
    return *listeners;
}

uint64_t g_nowMs = 0;

void MoveOn(uint32_t ms)
{
    if (ms == 0)
        return;
    uint64_t from = g_nowMs;
    g_nowMs += ms;
    // Copy: a listener may remove itself.
    auto copy = AllListeners().byId;
    for (auto& [id, fn] : copy)
        fn(from, g_nowMs);
}

class HeadlessClock : public IClock {
public:
    // A new clock starts again at zero, but listeners already registered stay.
    HeadlessClock() { g_nowMs = 0; }
    uint32_t Ticks() override { return static_cast<uint32_t>(g_nowMs); }
    double Seconds() override { return static_cast<double>(g_nowMs) * 0.001; }
    void Sleep(uint32_t ms) override { MoveOn(ms); }
    void SleepRest(uint32_t wholeMs, double) override { MoveOn(wholeMs); }
    void LoopPass() override { MoveOn(kLoopStepMs); }
};

}  // namespace

int AddAdvanceListener(std::function<void(uint64_t, uint64_t)> listener)
{
    // Ids start at 1, so a holder can use 0 for no listener.
    int id = AllListeners().nextId++;
    AllListeners().byId[id] = std::move(listener);
    return id;
}

void RemoveAdvanceListener(int id)
{
    AllListeners().byId.erase(id);
}

void Advance(uint32_t ms)
{
    MoveOn(ms);
}

}  // namespace platform::headless

namespace platform {

std::unique_ptr<IClock> CreateHeadlessClock()
{
    return std::make_unique<headless::HeadlessClock>();
}

}  // namespace platform
