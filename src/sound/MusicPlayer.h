#pragma once
// Background music: one standard MIDI file at a time, played by a FluidSynth
// synthesiser with a General MIDI soundfont and mixed into the program's
// audio output (sound/AudioOutput.h) next to the effects.
//
// The program's is its game's (the application's context). All operations
// are called from the main thread; the synthesiser renders on the audio
// thread under the output's mutex.

#include "sound/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;
struct _fluid_midi_event_t;

class CMusicPlayer : private sound::IAudioSource {
public:
    // Synthesiser gain at a master volume of 0 hundredths of a decibel. The
    // volume range reaches +20 dB above it. Chosen so that at the default
    // 50 % our pieces sit beside the effects; louder settings lean on the
    // output's limiter instead of clipping.
    static constexpr float kReferenceGain = 0.5f;

    CMusicPlayer();
    ~CMusicPlayer() override;
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // Attaches to the audio output and makes the synthesiser with its
    // soundfont on a thread of its own; every call below that needs the
    // synthesiser waits for it, SetVolume excepted. Without a
    // soundfont the player works but stays silent (logged); without an audio
    // output it fails.
    bool Init();
    bool Shutdown();
    bool IsReady() const;

    // Percent 0..100 (clamped) -> master volume -20000..+2000 hundredths of a dB.
    bool SetVolume(int percent);
    // The master volume now set, in hundredths of a decibel.
    int GetVolume() const;

    // Replaces the current piece with a standard MIDI file. False (and no
    // piece loaded) when the file is missing or malformed.
    bool Load(const std::string& path);
    bool LoadData(const uint8_t* data, size_t size);
    // From the start of the piece, repeating without end when `loop`.
    bool Play(bool loop);
    void Stop();
    bool IsPlaying();
    // Pause remembers where the piece is; Resume continues from there.
    bool Pause();
    bool Resume();

    bool HasSoundFont() const;
    // The soundfont file used: $BRASSY_SOUNDFONT, else the system's General
    // MIDI soundfont; empty when none exists.
    static std::string FindSoundFont();

private:
    void MixInto(float* mix, int frames, bool heard) override;
    // On loader_: the settings, the synthesiser and its soundfont, handed
    // over under handover_.
    void MakeSynth();
    // Until loader_ is done.
    void WaitForSynth() const;
    // With the output mutex held.
    void DeletePlayerLocked();
    bool StartPlayerLocked();
    void SilenceLocked();
    void FollowPlayerLocked();
    void SetQuietLocked(bool quiet);
    // Where the player hands each event of the piece: to the synthesiser,
    // but no new notes while nobody listens.
    static int PlayEvent(void* self, _fluid_midi_event_t* event);

    // The synthesiser's handles, each freed by the library's own call
    // (MusicPlayer.cpp). In this order: the synthesiser is made from the
    // settings and the player plays on the synthesiser, so each goes before
    // what it was made from.
    struct SettingsDeleter {
        void operator()(_fluid_hashtable_t* settings) const;
    };
    struct SynthDeleter {
        void operator()(_fluid_synth_t* synth) const;
    };
    struct PlayerDeleter {
        void operator()(_fluid_player_t* player) const;  // stops it first
    };
    std::unique_ptr<_fluid_hashtable_t, SettingsDeleter> settings_;
    std::unique_ptr<_fluid_synth_t, SynthDeleter> synth_;
    std::unique_ptr<_fluid_player_t, PlayerDeleter> player_;
    int soundFont_ = -1;
    bool attached_ = false;
    // The synthesiser is made on loader_ after Init. Until it is handed over
    // nothing else touches it: the main thread waits for loader_, the mixer
    // looks at synthReady_. handover_ keeps the volume set meanwhile
    // (volumeMb_, synthPending_) apart from the hand-over.
    mutable std::thread loader_;
    std::mutex handover_;
    bool synthPending_ = false;
    std::atomic<bool> synthReady_{false};

    std::vector<uint8_t> song_;  // the loaded piece; empty = none
    uint64_t lengthTicks_ = 0;   // where its last event lies
    bool looping_ = false;       // restart the piece when it ends
    bool paused_ = false;
    bool progressed_ = false;    // the current run has moved past its first tick
    int volumeMb_ = 0;
    // Nobody listens (MixInto): the piece moves on, but no note sounds and
    // the effects rest, so the synthesiser costs next to nothing. Notes
    // already begun when listening starts again are not heard.
    bool quiet_ = false;

    std::vector<float> left_;
    std::vector<float> right_;
};
