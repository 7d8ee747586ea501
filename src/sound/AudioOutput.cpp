#include "sound/AudioOutput.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sound {

CAudioOutput& CAudioOutput::Get()
{
    // Never destroyed: the platform's device may still call back while other
    // objects are torn down at exit, and it must always find the output.
    static CAudioOutput* output = new CAudioOutput();
    return *output;
}

CAudioOutput::CAudioOutput()
    : scratch_(static_cast<size_t>(kChunkFrames) * 2, 0.0f)
{
}

bool CAudioOutput::Attach(IAudioSource* source)
{
    if (!source)
        return false;
    {
        std::lock_guard lock(mutex_);
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
            return true;
    }
    // Opened outside the lock: a device may start calling back at once.
    platform::IAudio& audio = platform::Audio();
    if (!audio.IsOpen()) {
        if (!audio.Open(kRate, &CAudioOutput::Callback, this))
            return false;
        // A source still attached at exit (a player nobody shut down) would
        // leave the device running into the teardown of the objects it
        // uses. Close it before them: handlers registered now run before the
        // destructors of everything the open has just set up.
        static bool closeAtExit = false;
        if (!closeAtExit) {
            closeAtExit = true;
            std::atexit(&CAudioOutput::CloseAtExit);
        }
    }
    std::lock_guard lock(mutex_);
    rate_ = audio.Rate() > 0 ? audio.Rate() : kRate;
    sources_.push_back(source);
    return true;
}

void CAudioOutput::Detach(IAudioSource* source)
{
    // What the source still owes the time that has passed is rendered now.
    platform::Audio().CatchUp();
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(sources_.begin(), sources_.end(), source);
        if (it == sources_.end())
            return;
        sources_.erase(it);
        last = sources_.empty();
        if (last)
            limitGain_ = 1.0f;  // the next sources start from a quiet mix
    }
    // Closing waits for a running callback, which needs the mutex: never
    // close while holding it.
    if (last)
        platform::Audio().Close();
}

std::mutex& CAudioOutput::Mutex()
{
    platform::Audio().CatchUp();
    return mutex_;
}

bool CAudioOutput::IsOpen() const
{
    return platform::Audio().IsOpen();
}

int CAudioOutput::Rate() const
{
    return rate_;
}

void CAudioOutput::CloseAtExit()
{
    platform::Audio().Close();
}

void CAudioOutput::Callback(void* user, int16_t* out, int frames)
{
    static_cast<CAudioOutput*>(user)->Render(out, frames);
}

void CAudioOutput::Limit(float* mix, int frames)
{
    // The gain climbs back by a fixed number of decibels per frame, so a deep
    // cut recovers as smoothly as a slight one.
    const float rate = static_cast<float>(rate_ > 0 ? rate_ : kRate);
    const float recover = std::pow(10.0f, kLimitReleaseDbPerSecond / (20.0f * rate));
    float gain = limitGain_;
    for (int i = 0; i < frames; ++i) {
        float& left = mix[2 * i];
        float& right = mix[2 * i + 1];
        // A source gone wrong must not silence the limiter for good.
        if (!std::isfinite(left))
            left = 0.0f;
        if (!std::isfinite(right))
            right = 0.0f;
        if (gain < 1.0f)
            gain = std::min(1.0f, gain * recover);
        const float peak = std::max(std::fabs(left), std::fabs(right));
        if (peak * gain > kLimitThreshold)
            gain = kLimitThreshold / peak;
        left *= gain;
        right *= gain;
    }
    limitGain_ = gain;
}

void CAudioOutput::Render(int16_t* out, int frames)
{
    std::lock_guard lock(mutex_);
    while (frames > 0) {
        int n = std::min(frames, kChunkFrames);
        float* mix = scratch_.data();
        std::fill(mix, mix + 2 * n, 0.0f);
        const bool heard = out != nullptr;
        for (IAudioSource* source : sources_)
            source->MixInto(mix, n, heard);
        frames -= n;
        if (!heard)
            continue;
        Limit(mix, n);
        for (int i = 0; i < 2 * n; ++i) {
            float v = std::nearbyint(mix[i] * 32768.0f);
            if (!(v == v))
                v = 0.0f;
            out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
        }
        out += 2 * n;
    }
}

}  // namespace sound
