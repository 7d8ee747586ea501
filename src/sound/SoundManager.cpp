/*
 * Keeps loaded sounds under small ids, turns volume, pan and frequency into ready-made gains and
 * steps, and sums the playing voices into the output's mix. The loaders decode a wave and hand it
 * to AddSound; playing and settings calls on an id go through WithSound, which takes the output
 * mutex, finds the sound and runs the given code on it. MixInto reads the same voices under that
 * mutex, moves their cursors on and ends finished one-shots. Init has to attach to an output
 * before sounds can be loaded.
 */
#include "sound/SoundManager.h"

#include "sound/Volume.h"

#include <algorithm>
#include <cmath>

using sound::CAudioOutput;

CSoundManager::CSoundManager() = default;

CSoundManager::~CSoundManager()
{
    Shutdown();
}

bool CSoundManager::Init()
{
    // A second Init starts afresh: the sounds and ids from before are gone, and this source is not
    // attached twice.
    if (ready_)
        Shutdown();
    masterVolume_ = 100;
    // No output is not an error: the game goes on without sound.
    if (!CAudioOutput::Get().Attach(this))
        return true;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    // ApplyFrequency divides by this rate, so it is set before ready_ lets the first sound in.
    outputRate_ = CAudioOutput::Get().Rate();
    ready_ = true;
    return true;
}

bool CSoundManager::Shutdown()
{
    // A second call does nothing, as when the destructor follows an explicit Shutdown.
    if (!ready_)
        return true;
    // Detach first: afterwards the mixer no longer looks at our voices.
    CAudioOutput::Get().Detach(this);
    ready_ = false;
    sounds_.clear();
    duplicates_.clear();
    return true;
}

bool CSoundManager::IsReady() const
{
    return ready_;
}

bool CSoundManager::SetMasterVolume(int percent)
{
    if (percent < 0 || percent > 100)
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    // Each gain is rebuilt from the sound's own stored percent, so repeated changes do not pile
    // up.
    masterVolume_ = percent;
    // Duplicates pick the new volume up when they are played next.
    for (auto& [id, s] : sounds_)
        ApplyVolume(*s, s->volume);
    return true;
}

void CSoundManager::SetMixLevel(int millibels)
{
    // Half amplitude is about -600: 10^(-600 / 2000) = 0.501. MixVoice multiplies this factor in
    // for each voice, so no stored gain has to be rebuilt here.
    const int level = std::clamp(millibels, sound::kSilenceMillibels, 0);
    const float gain = sound::MillibelsToGain(level);
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    mixLevel_ = level;
    mixGain_ = gain;
}

int CSoundManager::GetMasterVolume() const
{
    return masterVolume_;
}

// ---------------------------------------------------------------- loading

int CSoundManager::AddSound(std::shared_ptr<const sound::WaveData> wave)
{
    // The decoders answer null for refused data, so the loaders pass their result straight on and
    // it becomes id 0 here.
    if (!ready_ || !wave)
        return 0;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    // The smallest free id, so unloaded ids are handed out again.
    int id = 1;
    // The map is sorted by id, so the first mismatch marks the gap: with 1, 2 and 4 loaded the
    // loop stops at 4 and id is 3.
    for (auto& entry : sounds_) {
        if (entry.first != id)
            break;
        ++id;
    }
    auto s = std::make_unique<Sound>();
    s->wave = std::move(wave);
    s->baseFrequency = s->wave->format.sampleRate;
    ApplyFrequency(*s, s->baseFrequency);
    s->volume = 0;
    s->pan = 0;
    // The stored percent starts at 0 but the buffer itself is at full volume
    // until the first play sets it.
    s->gain = sound::MillibelsToGain(sound::VolumeToMillibels(masterVolume_));
    sounds_[id] = std::move(s);
    return id;
}

int CSoundManager::LoadWave(CStream& stream, bool /*with3D*/)
{
    std::shared_ptr<const sound::WaveData> wave;
    // Reading and decoding come before AddSound takes the mutex, so a slow stream does not hold up
    // the mixer. When not ready nothing is read, but the stream is still closed.
    if (ready_) {
        wave = sound::ReadWave([&stream](uint8_t* buffer, size_t count) {
            return static_cast<size_t>(stream.Read(buffer, static_cast<unsigned>(count)));
        });
    }
    stream.Close();
    return AddSound(std::move(wave));
}

int CSoundManager::LoadWaveData(const uint8_t* data, size_t size, bool /*with3D*/)
{
    if (!ready_)
        return 0;
    return AddSound(sound::DecodeWave(data, size));
}

int CSoundManager::LoadWaveFile(const std::string& path, bool with3D)
{
    if (!ready_)
        return 0;
    CFileStream file;
    if (!file.Open(path, FILE_READ))
        return 0;
    return LoadWave(file, with3D);
}

bool CSoundManager::Unload(int id)
{
    if (!ready_)
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    if (sounds_.erase(id) == 0)
        return false;
    // Otherwise the next sound to be given this id would find the old sound's duplicates and play
    // their samples.
    duplicates_.erase(id);
    return true;
}

// ---------------------------------------------------------------- playing

CSoundManager::Sound* CSoundManager::Find(int id)
{
    auto it = sounds_.find(id);
    return it == sounds_.end() ? nullptr : it->second.get();
}

// `use` runs with the mutex held, so it works with the helpers that expect the lock, such as
// StopLocked, rather than with public calls that take it again.
template <class R, class F>
R CSoundManager::WithSound(int id, R fallback, F&& use)
{
    if (!ready_)
        return fallback;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    Sound* s = Find(id);
    return s ? use(*s) : fallback;
}

void CSoundManager::ApplyVolume(Sound& s, int percent) const
{
    // The percentages are combined before the logarithm: 50 at master volume 50 gives 25, which is
    // -2000 and a gain of 0.1. The division truncates, so 1 at master volume 50 becomes 0,
    // silence.
    s.gain = sound::MillibelsToGain(sound::VolumeToMillibels(percent * masterVolume_ / 100));
}

void CSoundManager::ApplyPan(Sound& s, int pan)
{
    // The pan attenuates the far side by pan x 100 hundredths of a decibel;
    // the near side stays at full level.
    int millibels = std::clamp(pan, -100, 100) * 100;
    // Pan 20 puts the left side at -2000, a gain of 0.1; pan 100 reaches -10000, which counts as
    // silence.
    s.panLeft = millibels > 0 ? sound::MillibelsToGain(-millibels) : 1.0f;
    s.panRight = millibels < 0 ? sound::MillibelsToGain(millibels) : 1.0f;
}

void CSoundManager::ApplyFrequency(Sound& s, int hz) const
{
    hz = std::clamp(hz, sound::kMinFrequency, sound::kMaxFrequency);
    s.frequency = hz;
    // 22050 Hz into a 44100 Hz output gives half a frame per output frame, stored as 2^31. The
    // cast must precede the shift, since the shifted value does not fit in 32 bits. An output rate
    // of 0 or less is replaced by 1 to avoid dividing by zero.
    s.step = (static_cast<uint64_t>(hz) << 32) / static_cast<uint64_t>(outputRate_ > 0 ? outputRate_ : 1);
}

// Play calls this with the mutex held when the main voice is busy. The first idle duplicate is
// used again; one is made only when none is idle, and with kMaxDuplicates busy the play fails.
bool CSoundManager::PlayDuplicate(int id, Sound& main)
{
    auto& list = duplicates_[id];
    Sound* dup = nullptr;
    for (auto& d : list) {
        if (!d->playing && !d->looping) {
            dup = d.get();
            break;
        }
    }
    if (!dup) {
        if (static_cast<int>(list.size()) >= kMaxDuplicates)
            return false;
        auto made = std::make_unique<Sound>(main);
        // A duplicate shares the samples but has its own play cursor.
        made->playing = false;
        made->position = 0;
        // The voice stays where it is on the heap, so this pointer remains valid after the move
        // and when the list grows.
        dup = made.get();
        list.push_back(std::move(made));
    }
    dup->volume = 100;
    ApplyFrequency(*dup, dup->baseFrequency);
    dup->pan = 0;
    ApplyPan(*dup, 0);
    if (!dup->positionSet)
        dup->position = 0;
    ApplyVolume(*dup, 100);
    dup->looping = false;
    dup->playing = true;
    return true;
}

bool CSoundManager::Play(int id)
{
    return WithSound(id, false, [&](Sound& s) {
        // Only the main voice is tested, so a sound whose main voice has ended plays there again
        // even while duplicates still sound.
        if (s.playing)
            return PlayDuplicate(id, s);
        s.volume = 100;
        s.pan = 0;
        ApplyPan(s, 0);
        ApplyFrequency(s, s.baseFrequency);
        s.looping = false;
        // The mark set by SetPosition lasts until Stop clears it. Without it a paused sound starts
        // over from the beginning.
        if (!s.positionSet)
            s.position = 0;
        ApplyVolume(s, 100);
        s.playing = true;
        return true;
    });
}

// Restarts the main voice even if it is playing, without making a duplicate, and starts at frame 0
// even after SetPosition.
bool CSoundManager::Loop(int id)
{
    return WithSound(id, false, [&](Sound& s) {
        s.playing = false;
        ApplyFrequency(s, s.baseFrequency);
        s.pan = 0;
        ApplyPan(s, 0);
        s.volume = 100;
        s.position = 0;
        ApplyVolume(s, 100);
        s.looping = true;
        s.playing = true;
        return true;
    });
}

bool CSoundManager::PlayEx(int id, int volume, int pan, int frequency, bool loop)
{
    return WithSound(id, false, [&](Sound& s) {
        s.playing = false;
        s.position = 0;
        // Only -1 selects the default. Other values are clamped, so -5 plays at 0, and a frequency
        // of 0 ends up at kMinFrequency.
        s.volume = volume == -1 ? 100 : std::clamp(volume, 0, 100);
        ApplyVolume(s, s.volume);
        // The pan of a single play is not kept.
        ApplyPan(s, pan);
        ApplyFrequency(s, frequency == -1 ? s.baseFrequency : frequency);
        s.looping = loop;
        s.playing = true;
        return true;
    });
}

void CSoundManager::StopLocked(int id)
{
    Sound* s = Find(id);
    if (!s)
        return;
    // The main cursor is left in place: GetPosition still reports it and Resume goes on from it,
    // while Play, with the mark cleared, starts at 0.
    s->positionSet = false;
    s->playing = false;
    // Overlapping copies stop with their sound.
    auto it = duplicates_.find(id);
    if (it != duplicates_.end()) {
        for (auto& d : it->second) {
            d->playing = false;
            d->position = 0;
        }
    }
}

bool CSoundManager::Stop(int id)
{
    return WithSound(id, false, [&](Sound&) {
        StopLocked(id);
        return true;
    });
}

bool CSoundManager::StopAll()
{
    if (!ready_)
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    // StopLocked rather than Stop, because the mutex is already held for the whole walk.
    for (auto& entry : sounds_)
        StopLocked(entry.first);
    return true;
}

bool CSoundManager::IsPlaying(int id)
{
    // Looks at the main voice only; duplicates may still be heard when this is false.
    return WithSound(id, false, [](Sound& s) { return s.playing; });
}

bool CSoundManager::Pause(int id)
{
    return WithSound(id, false, [](Sound& s) {
        if (!s.playing)
            return false;
        s.playing = false;  // the position stays where it is
        return true;
    });
}

bool CSoundManager::Resume(int id)
{
    return WithSound(id, false, [](Sound& s) {
        if (s.playing)
            return false;
        s.playing = true;  // from the current position, looping as last started
        return true;
    });
}

// ---------------------------------------------------------------- settings

bool CSoundManager::SetFrequency(int id, int hz)
{
    // Refuses what PlayEx would clamp. An accepted rate holds until the next Play, Loop or PlayEx
    // sets its own.
    if (hz < sound::kMinFrequency || hz > sound::kMaxFrequency)
        return false;
    return WithSound(id, false, [&](Sound& s) {
        ApplyFrequency(s, hz);
        return true;
    });
}

int CSoundManager::GetBaseFrequency(int id)
{
    return WithSound(id, 0, [](Sound& s) { return s.baseFrequency; });
}

int CSoundManager::GetFrequency(int id)
{
    return WithSound(id, 0, [](Sound& s) { return s.frequency; });
}

bool CSoundManager::SetPosition(int id, int offset)
{
    if (offset < 0)
        return false;
    return WithSound(id, false, [&](Sound& s) {
        if (static_cast<uint32_t>(offset) >= s.wave->Bytes())
            return false;
        // The division rounds down to a whole frame: with 4 bytes per frame, offset 10 becomes
        // frame 2, and GetPosition then reports 8.
        s.position = static_cast<uint64_t>(offset / s.wave->format.blockAlign) << 32;
        s.positionSet = true;
        return true;
    });
}

int CSoundManager::GetPosition(int id)
{
    return WithSound(id, 0, [](Sound& s) {
        return static_cast<int>((s.position >> 32) * static_cast<uint64_t>(s.wave->format.blockAlign));
    });
}

bool CSoundManager::SetPan(int id, int pan)
{
    if (pan < -100 || pan > 100)
        return false;
    return WithSound(id, false, [&](Sound& s) {
        s.pan = pan;
        ApplyPan(s, pan);
        return true;
    });
}

bool CSoundManager::SetVolume(int id, int percent)
{
    if (percent < 0 || percent > 100)
        return false;
    return WithSound(id, false, [&](Sound& s) {
        // Stored without the master volume, so that SetMasterVolume can work the gain out again.
        s.volume = percent;
        ApplyVolume(s, percent);
        return true;
    });
}

int CSoundManager::GetVolume(int id)
{
    return WithSound(id, 0, [](Sound& s) { return s.volume; });
}

int CSoundManager::GetSoundCount() const
{
    return ready_ ? static_cast<int>(sounds_.size()) : 0;
}

// Counts idle duplicates too: they are kept for reuse until Unload or Shutdown.
int CSoundManager::GetDuplicateCount(int id) const
{
    auto it = duplicates_.find(id);
    return it == duplicates_.end() ? 0 : static_cast<int>(it->second.size());
}

// ---------------------------------------------------------------- mixing

void CSoundManager::MixInto(float* mix, int frames, bool /*heard*/)
{
    // Runs with the output mutex held (on the audio thread with a device).
    // Mixed even when nobody listens: a voice's place is its mixing, and a
    // few voices cost little.
    for (auto& [id, s] : sounds_)
        if (s->playing)
            MixVoice(*s, mixGain_, mix, frames);
    for (auto& [id, list] : duplicates_)
        for (auto& d : list)
            if (d->playing)
                MixVoice(*d, mixGain_, mix, frames);
}

// Adds one voice to an interleaved stereo buffer and moves its cursor on. The caller holds the
// mutex, so gains and step stay the same for the whole block.
void CSoundManager::MixVoice(Sound& s, float level, float* mix, int frames)
{
    const sound::WaveData& w = *s.wave;
    const uint64_t count = static_cast<uint64_t>(w.frames);
    const uint64_t end = count << 32;
    const float* data = w.samples.data();
    const bool stereo = w.format.channels == 2;
    const float left = s.gain * s.panLeft * level;
    const float right = s.gain * s.panRight * level;
    // A looping voice can arrive past the end from the previous block. `end` is not 0, because
    // Decode refuses a wave without a whole frame.
    if (s.position >= end)
        s.position = s.looping ? s.position % end : end;

    for (int i = 0; i < frames; ++i) {
        if (s.position >= end) {
            if (!s.looping) {
                // A finished one-shot rests at the start, ready for the next play.
                s.playing = false;
                s.position = 0;
                return;
            }
            // The remainder keeps the overshoot: in a 100-frame loop, 100.25 goes on at 0.25. It
            // also copes with a step longer than the sound.
            s.position %= end;
        }
        uint64_t index = s.position >> 32;
        // The low 32 bits are the fraction of a frame: 0x80000000 gives 0.5, halfway between this
        // frame and the next.
        float frac = static_cast<float>(s.position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        // Interpolate towards the next frame; at the very end hold the last
        // one (or wrap round when looping).
        uint64_t next = index + 1 < count ? index + 1 : (s.looping ? 0 : index);
        float l, r;
        if (stereo) {
            float l0 = data[2 * index], l1 = data[2 * next];
            float r0 = data[2 * index + 1], r1 = data[2 * next + 1];
            l = l0 + (l1 - l0) * frac;
            r = r0 + (r1 - r0) * frac;
        } else {
            float v0 = data[index], v1 = data[next];
            l = r = v0 + (v1 - v0) * frac;
        }
        // Added, not assigned, because the other voices share this buffer.
        mix[2 * i] += l * left;
        mix[2 * i + 1] += r * right;
        s.position += s.step;
    }
    // The end may fall exactly on the block's last frame. Ending the voice now lets IsPlaying
    // answer false without waiting for another block.
    if (s.position >= end && !s.looping) {
        s.playing = false;
        s.position = 0;
    }
}
