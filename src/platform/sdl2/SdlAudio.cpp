#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL.h>

namespace platform {

namespace {

// The sound card through SDL: 16-bit stereo at the rate asked for (SDL
// converts when the hardware wants something else), one callback on SDL's
// audio thread that fills the whole buffer with the program's mix.
class SdlAudio : public IAudio {
public:
    ~SdlAudio() override { Close(); }

    bool Open(int rate, AudioCallback callback, void* user) override
    {
        Close();
        if (rate <= 0 || !callback)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        callback_ = callback;
        user_ = user;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;  // about 23 ms at 44.1 kHz
        want.callback = &SdlAudio::Fill;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            callback_ = nullptr;
            return false;
        }
        rate_ = rate;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Close() override
    {
        if (device_ == 0)
            return;
        // Returns only after a running callback has finished.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        callback_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool IsOpen() const override { return device_ != 0; }
    int Rate() const override { return rate_; }

    void Lock() override
    {
        if (device_ != 0)
            SDL_LockAudioDevice(device_);
    }

    void Unlock() override
    {
        if (device_ != 0)
            SDL_UnlockAudioDevice(device_);
    }

private:
    static void SDLCALL Fill(void* self, Uint8* stream, int len)
    {
        auto* audio = static_cast<SdlAudio*>(self);
        // Two channels of 16 bits: four bytes a frame.
        audio->callback_(audio->user_, reinterpret_cast<int16_t*>(stream), len / 4);
    }

    SDL_AudioDeviceID device_ = 0;
    AudioCallback callback_ = nullptr;
    void* user_ = nullptr;
    int rate_ = 44100;
};

}  // namespace

std::unique_ptr<IAudio> CreateSdlAudio()
{
    return std::make_unique<SdlAudio>();
}

}  // namespace platform
