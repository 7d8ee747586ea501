#pragma once
// The one audio output of the program. The platform layer calls back for
// more samples (on the audio thread with a device, on the main thread in
// headless runs); every sound source — the effect mixer and the music
// synthesiser — is attached here and mixed in that single callback.
//
// Threading: the mix runs with Mutex() held. Sources change anything the mix
// reads only while holding the same mutex, so the main thread and the audio
// thread never see each other's half-done changes.

#include <cstdint>
#include <mutex>
#include <vector>

namespace sound {

class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // Adds `frames` interleaved stereo frames (full scale -1 .. 1) to `mix`.
    // Called with the output's mutex held. When not `heard` the mix is thrown
    // away: the source must still move on by `frames` (whatever starts or
    // ends later starts or ends on time), but may leave out what only shapes
    // the sound, so that a run nobody listens to costs little.
    virtual void MixInto(float* mix, int frames, bool heard) = 0;
};

class CAudioOutput {
public:
    // Rate the device is opened with.
    static constexpr int kRate = 44100;
    // Frames mixed per pass; larger requests are split.
    static constexpr int kChunkFrames = 1024;

    static CAudioOutput& Get();

    // Adds a source; opens the platform's audio output when it is not open
    // yet. False (and nothing attached) when there is no output.
    bool Attach(IAudioSource* source);
    // Removes a source; the output is closed once no source is left. After
    // it returns the source is no longer called.
    void Detach(IAudioSource* source);

    bool IsOpen() const;
    int Rate() const;
    // Sources take it before they change what the mix plays; it first lets a
    // late-rendering output catch up with the present (see IAudio::CatchUp).
    std::mutex& Mutex();

    // Mixes every attached source into interleaved stereo 16-bit frames.
    // This is what the platform callback runs; tests and benchmarks may call
    // it directly to pull the mix. A null `out` moves the sources on without
    // anyone hearing them (see IAudioSource::MixInto).
    void Render(int16_t* out, int frames);

    // The limiter on the finished mix. Below kLimitThreshold it leaves the
    // mix untouched; a louder frame turns the gain down at once, just far
    // enough, and the gain then comes back up at kLimitReleaseDbPerSecond.
    // So however many sources sound together no sample reaches full scale,
    // and loud moments are turned down smoothly instead of being cut flat.
    static constexpr float kLimitThreshold = 0.89f;  // about -1 dBFS
    static constexpr float kLimitReleaseDbPerSecond = 100.0f;

private:
    CAudioOutput();
    static void Callback(void* user, int16_t* out, int frames);
    static void CloseAtExit();

    std::mutex mutex_;
    std::vector<IAudioSource*> sources_;
    // Limits the mixed chunk in place.
    void Limit(float* mix, int frames);

    std::vector<float> scratch_;
    int rate_ = kRate;
    float limitGain_ = 1.0f;  // the limiter's gain at the end of the last chunk
};

}  // namespace sound
