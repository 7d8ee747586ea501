#pragma once
// Sound effects. Sounds are loaded once from WAV data and addressed by a
// small id (1 and up; 0 means "failed"). Playing a sound that is still
// playing starts a duplicate that shares its samples, so an effect can
// overlap itself. Every voice is mixed by our own mixer into the program's
// single audio output (sound/AudioOutput.h).
//
// The program's is its application's (CKestrelApp::Sound), attached to the
// frame as a subsystem. Without an audio output every operation quietly does nothing and
// the game runs silently. All operations are called from the main thread.

#include "sound/AudioOutput.h"
#include "sound/WaveData.h"
#include "util/Stream.h"
#include "util/Subsystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSoundManager : public CSubsystem, private sound::IAudioSource {
public:
    // Duplicates one sound may have at a time; a play that would need more fails.
    static constexpr int kMaxDuplicates = 32;

    CSoundManager();
    ~CSoundManager() override;
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Attaches to the audio output. True also when there is no output: the
    // game then runs silently and IsReady() stays false.
    bool Init();
    bool Shutdown() override;
    bool IsReady() const;

    // Effects volume in percent (0..100, starts at 100); false above 100.
    bool SetMasterVolume(int percent);
    int GetMasterVolume() const;
    // Level of the whole effects mix in hundredths of a decibel, 0 (as the
    // sounds were recorded) to start with. A program sets it once to leave
    // its effects headroom beside its music; the volumes keep their meaning
    // on top of it. Values above 0 are taken as 0.
    void SetMixLevel(int millibels);
    int GetMixLevel() const { return mixLevel_; }

    // Loading: the sound id, or 0 when the data is refused. `with3D` is
    // accepted for the callers' sake; positional sound is not supported.
    // LoadWave reads from an open stream and closes it; LoadWaveFile opens
    // the path as it is given.
    int LoadWave(CStream& stream, bool with3D = false);
    int LoadWaveFile(const std::string& path, bool with3D = false);
    int LoadWaveData(const uint8_t* data, size_t size, bool with3D = false);
    bool Unload(int id);

    bool Play(int id);
    bool Loop(int id);
    // volume -1 = 100, pan -100..100, frequency -1 = the sample rate.
    bool PlayEx(int id, int volume, int pan, int frequency, bool loop);
    bool Stop(int id);
    bool StopAll();
    bool IsPlaying(int id);
    bool Resume(int id);
    bool Pause(int id);
    // The frame's subsystem pause/resume leave the effects alone.
    using CSubsystem::Pause;
    using CSubsystem::Resume;

    bool SetFrequency(int id, int hz);
    int GetBaseFrequency(int id);
    int GetFrequency(int id);
    // Byte offset into the sample data.
    bool SetPosition(int id, int offset);
    int GetPosition(int id);
    bool SetPan(int id, int pan);
    bool SetVolume(int id, int percent);
    int GetVolume(int id);

    // Loaded sounds (the console's "sound" command) and duplicates made for one.
    int GetSoundCount() const;
    int GetDuplicateCount(int id) const;

private:
    struct Sound {
        std::shared_ptr<const sound::WaveData> wave;
        int volume = 0;         // percent before the master volume
        int pan = 0;            // -100 .. 100
        int frequency = 0;      // current playback rate
        int baseFrequency = 0;  // sample rate of the data
        bool positionSet = false;
        bool looping = false;
        // What the mixer reads.
        bool playing = false;
        uint64_t position = 0;  // frames, 32.32 fixed point
        uint64_t step = 0;      // frames per output frame, 32.32
        float gain = 1.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
    };

    void MixInto(float* mix, int frames, bool heard) override;
    static void MixVoice(Sound& s, float level, float* mix, int frames);

    // The preamble of every call on one sound: when the layer is ready, takes
    // the output mutex, finds the sound and hands it to `use`, whose answer
    // is returned; otherwise, or for an unknown id, `fallback`.
    template <class R, class F>
    R WithSound(int id, R fallback, F&& use);

    // Helpers run with the output mutex held.
    Sound* Find(int id);
    int AddSound(std::shared_ptr<const sound::WaveData> wave);
    void ApplyVolume(Sound& s, int percent) const;
    static void ApplyPan(Sound& s, int pan);
    void ApplyFrequency(Sound& s, int hz) const;
    void StopLocked(int id);
    bool PlayDuplicate(int id, Sound& main);

    bool ready_ = false;
    int masterVolume_ = 100;
    int mixLevel_ = 0;
    float mixGain_ = 1.0f;  // mixLevel_ as a factor; read by the mixer
    int outputRate_ = sound::CAudioOutput::kRate;
    std::map<int, std::unique_ptr<Sound>> sounds_;
    std::map<int, std::vector<std::unique_ptr<Sound>>> duplicates_;
};
