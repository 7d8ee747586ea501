#include "sound/MusicPlayer.h"

#include "sound/MidiFile.h"
#include "sound/Volume.h"
#include "util/DebugLog.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using sound::CAudioOutput;

namespace {

// Frames rendered between looks at the player, so that a looping piece
// starts again within a few milliseconds of its end.
constexpr int kBlockFrames = 256;

float MusicGain(int millibels)
{
    if (millibels <= -20000)
        return 0.0f;
    return CMusicPlayer::kReferenceGain * static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

void QuietSynthLog()
{
    // The synthesiser's own chatter stays out of the program's log.
    static bool done = false;
    if (done)
        return;
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    done = true;
}

}  // namespace

void CMusicPlayer::SettingsDeleter::operator()(fluid_settings_t* settings) const
{
    delete_fluid_settings(settings);
}

void CMusicPlayer::SynthDeleter::operator()(fluid_synth_t* synth) const
{
    delete_fluid_synth(synth);
}

void CMusicPlayer::PlayerDeleter::operator()(fluid_player_t* player) const
{
    fluid_player_stop(player);
    delete_fluid_player(player);
}

CMusicPlayer::CMusicPlayer()
    : left_(kBlockFrames), right_(kBlockFrames)
{
}

CMusicPlayer::~CMusicPlayer()
{
    Shutdown();
}

std::string CMusicPlayer::FindSoundFont()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* own = std::getenv("BRASSY_SOUNDFONT"); own && *own) {
        if (fs::is_regular_file(own, ec))
            return own;
    }
    static const char* const kSystemFonts[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",
    };
    for (const char* path : kSystemFonts)
        if (fs::is_regular_file(path, ec))
            return path;
    return {};
}

bool CMusicPlayer::Init()
{
    if (IsReady())
        return true;
    QuietSynthLog();
    // Making the synthesiser and reading the soundfont is most of what
    // start-up costs, and nothing plays before the first piece is loaded; so
    // it happens on a thread of its own beside the rest of the start, and
    // every call that reaches the synthesiser waits for it (IsReady). The
    // mixer leaves it alone until it is handed over (synthReady_).
    synthPending_ = true;  // no loader runs yet
    if (!attached_ && !CAudioOutput::Get().Attach(this)) {
        synthPending_ = false;
        return false;
    }
    attached_ = true;
    loader_ = std::thread([this] { MakeSynth(); });
    return true;
}

void CMusicPlayer::MakeSynth()
{
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
    int soundFont = -1;
    if (settings) {
        fluid_settings_setnum(settings.get(), "synth.sample-rate", CAudioOutput::kRate);
        // The player advances with the samples we render, not with a timer of
        // its own: it keeps pace with the device and with the headless clock.
        fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
        synth.reset(new_fluid_synth(settings.get()));
    }
    if (synth) {
        const std::string font = FindSoundFont();
        if (font.empty()) {
            DebugLog("No soundfont found, music is silent.");
        } else {
            soundFont = fluid_synth_sfload(synth.get(), font.c_str(), 1);
            if (soundFont == FLUID_FAILED) {
                soundFont = -1;
                DebugLog("Could not load soundfont %s, music is silent.", font.c_str());
            }
        }
    }
    // Not under the output's mutex: without a device, taking it renders the
    // audio that is due, which is the main thread's business.
    std::lock_guard lock(handover_);
    if (synth) {
        fluid_synth_set_gain(synth.get(), MusicGain(volumeMb_));
        settings_ = std::move(settings);
        synth_ = std::move(synth);
        soundFont_ = soundFont;
        synthReady_.store(true, std::memory_order_release);
    }
    synthPending_ = false;
}

void CMusicPlayer::WaitForSynth() const
{
    if (loader_.joinable())
        loader_.join();
}

bool CMusicPlayer::HasSoundFont() const
{
    WaitForSynth();
    return soundFont_ >= 0;
}

bool CMusicPlayer::Shutdown()
{
    WaitForSynth();
    if (attached_) {
        // Once detached the mixer no longer calls us; the rest needs no lock.
        CAudioOutput::Get().Detach(this);
        attached_ = false;
    }
    player_.reset();
    synthReady_.store(false, std::memory_order_relaxed);
    synth_.reset();
    settings_.reset();
    soundFont_ = -1;
    song_.clear();
    looping_ = false;
    paused_ = false;
    quiet_ = false;  // a new synthesiser starts with its effects on
    return true;
}

bool CMusicPlayer::IsReady() const
{
    WaitForSynth();
    return synth_ != nullptr;
}

bool CMusicPlayer::SetVolume(int percent)
{
    // Called right after Init, so it does not wait for the synthesiser: while
    // that is made, its maker sets the gain when it is done.
    {
        std::lock_guard lock(handover_);
        volumeMb_ = sound::MusicVolumeToMillibels(percent);
        if (synthPending_)
            return true;
    }
    if (!synth_)
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    fluid_synth_set_gain(synth_.get(), MusicGain(volumeMb_));
    return true;
}

int CMusicPlayer::GetVolume() const
{
    return volumeMb_;
}

bool CMusicPlayer::Load(const std::string& path)
{
    if (!IsReady())
        return false;
    std::vector<uint8_t> bytes;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        file.seekg(0, std::ios::end);
        std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size > 0 && static_cast<uint64_t>(size) <= sound::kMaxMidiBytes) {
            bytes.resize(static_cast<size_t>(size));
            if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
                bytes.clear();
        }
    }
    // A missing or unreadable file still replaces the current piece.
    return LoadData(bytes.data(), bytes.size());
}

bool CMusicPlayer::LoadData(const uint8_t* data, size_t size)
{
    if (!IsReady())
        return false;
    sound::MidiInfo info;
    bool ok = sound::CheckMidi(data, size, &info);
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    DeletePlayerLocked();
    SilenceLocked();
    song_.clear();
    looping_ = false;
    paused_ = false;
    if (!ok)
        return false;
    song_.assign(data, data + size);
    lengthTicks_ = info.lengthTicks;
    return true;
}

bool CMusicPlayer::Play(bool loop)
{
    if (!IsReady() || song_.empty())
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    paused_ = false;
    looping_ = loop;
    SilenceLocked();
    return StartPlayerLocked();
}

void CMusicPlayer::Stop()
{
    if (!IsReady())
        return;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    if (player_)
        fluid_player_stop(player_.get());
    SilenceLocked();
    looping_ = false;
    paused_ = false;
}

bool CMusicPlayer::IsPlaying()
{
    if (!IsReady())
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    return player_ && fluid_player_get_status(player_.get()) == FLUID_PLAYER_PLAYING;
}

bool CMusicPlayer::Pause()
{
    if (!IsReady() || song_.empty())
        return false;
    // The mixer replaces the player when a looping piece starts over, so it
    // is only looked at under the lock.
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    if (!player_ || paused_)
        return false;
    // Stopping the player keeps its place in the piece.
    fluid_player_stop(player_.get());
    SilenceLocked();
    paused_ = true;
    return true;
}

bool CMusicPlayer::Resume()
{
    if (!IsReady())
        return false;
    std::lock_guard lock(CAudioOutput::Get().Mutex());
    if (!paused_ || !player_)
        return false;
    paused_ = false;
    return fluid_player_play(player_.get()) == FLUID_OK;
}

void CMusicPlayer::DeletePlayerLocked()
{
    player_.reset();
}

void CMusicPlayer::SetQuietLocked(bool quiet)
{
    quiet_ = quiet;
    // Reverb and chorus work on every frame, sounding or not.
    fluid_synth_reverb_on(synth_.get(), -1, quiet ? 0 : 1);
    fluid_synth_chorus_on(synth_.get(), -1, quiet ? 0 : 1);
    if (quiet)
        SilenceLocked();
}

int CMusicPlayer::PlayEvent(void* self, fluid_midi_event_t* event)
{
    // Called from inside the synthesiser's rendering, with the output mutex
    // held. Everything but a new note still goes through, so the channels'
    // instruments and controllers are right when listening starts again.
    auto* player = static_cast<CMusicPlayer*>(self);
    if (player->quiet_ && fluid_midi_event_get_type(event) == 0x90 && fluid_midi_event_get_velocity(event) > 0)
        return FLUID_OK;
    return fluid_synth_handle_midi_event(player->synth_.get(), event);
}

void CMusicPlayer::SilenceLocked()
{
    if (synth_)
        fluid_synth_all_sounds_off(synth_.get(), -1);
}

bool CMusicPlayer::StartPlayerLocked()
{
    DeletePlayerLocked();
    progressed_ = false;
    player_.reset(new_fluid_player(synth_.get()));
    if (!player_)
        return false;
    fluid_player_set_playback_callback(player_.get(), &CMusicPlayer::PlayEvent, this);
    // The player plays the piece once; repeats are ours (MixInto), so that a
    // piece the synthesiser cannot read can never make it spin.
    if (fluid_player_add_mem(player_.get(), song_.data(), song_.size()) != FLUID_OK ||
        fluid_player_set_loop(player_.get(), 1) != FLUID_OK || fluid_player_play(player_.get()) != FLUID_OK) {
        DeletePlayerLocked();
        return false;
    }
    return true;
}

void CMusicPlayer::FollowPlayerLocked()
{
    int status = fluid_player_get_status(player_.get());
    if (status == FLUID_PLAYER_PLAYING) {
        // The piece ends at its last event. The player itself would linger
        // on for a few seconds of silence first, so we end it here: stop a
        // single play, start a looping one over.
        int tick = fluid_player_get_current_tick(player_.get());
        if (tick > 0)
            progressed_ = true;
        if (tick >= 0 && static_cast<uint64_t>(tick) >= lengthTicks_) {
            if (!looping_)
                fluid_player_stop(player_.get());
            else if (!StartPlayerLocked())
                looping_ = false;
        }
    } else if (status == FLUID_PLAYER_DONE && looping_) {
        // The synthesiser gave up on the piece. Start over only if it got
        // going at all; a piece it cannot read is not retried.
        if (!progressed_ || !StartPlayerLocked())
            looping_ = false;
    }
}

void CMusicPlayer::MixInto(float* mix, int frames, bool heard)
{
    // Output mutex held; on the audio thread with a device.
    if (!synthReady_.load(std::memory_order_acquire))
        return;
    if (quiet_ == heard)
        SetQuietLocked(!heard);
    bool playing = player_ && fluid_player_get_status(player_.get()) == FLUID_PLAYER_PLAYING;
    if (!playing && fluid_synth_get_active_voice_count(synth_.get()) == 0)
        return;
    while (frames > 0) {
        int n = std::min(frames, kBlockFrames);
        fluid_synth_write_float(synth_.get(), n, left_.data(), 0, 1, right_.data(), 0, 1);
        for (int i = 0; i < n; ++i) {
            mix[2 * i] += left_[static_cast<size_t>(i)];
            mix[2 * i + 1] += right_[static_cast<size_t>(i)];
        }
        mix += 2 * n;
        frames -= n;

        if (player_ && !paused_)
            FollowPlayerLocked();
    }
}
