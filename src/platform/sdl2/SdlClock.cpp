// The real clock: SDL's millisecond counter, its performance counter and a
// plain sleep.

#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL.h>

namespace platform {

namespace {

class SdlClock : public IClock {
public:
    SdlClock() : frequency_(static_cast<double>(SDL_GetPerformanceFrequency())) {}

    uint32_t Ticks() override { return SDL_GetTicks(); }

    double Seconds() override
    {
        // Without a usable performance counter fall back to the millisecond one.
        if (frequency_ <= 0)
            return SDL_GetTicks() * 0.001;
        return static_cast<double>(SDL_GetPerformanceCounter()) / frequency_;
    }

    void Sleep(uint32_t ms) override { SDL_Delay(ms); }

private:
    double frequency_;
};

}  // namespace

std::unique_ptr<IClock> CreateSdlClock()
{
    return std::make_unique<SdlClock>();
}

}  // namespace platform
