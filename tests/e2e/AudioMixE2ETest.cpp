// How the real game sounds, from the headless audio capture: the title music
// and a round of play, at the default volumes. Music and effects must be
// heard together (their loudness within 10 dB of each other) and nothing may
// clip.

#include "sound/MusicPlayer.h"
#include "sound/WaveData.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

// The splash skipped, the title's music for six seconds, then a single-player
// round: the figure runs the tracks, shoots notes and dives.
std::string TitleAndARound()
{
    std::string s = Press(100, 1) + Click(6000, 40, 385);
    const int keys[] = {205, 200, 203, 208, 205, 200, 203};
    int at = 7000;
    for (int key : keys) {
        s += Press(at, key, 2400);
        at += 2500;
    }
    s += Press(at, 157, 100) + std::to_string(at + 2000) + " quit\n";
    return s;
}

struct SLoudness {
    double activeDb = -200;  // RMS over the 100 ms windows where something sounds
    int fullScale = 0;       // samples at either end of the 16-bit range
    int activeWindows = 0;
};

SLoudness Measure(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SLoudness out;
    const auto wave = sound::DecodeWave(bytes.data(), bytes.size());
    if (!wave || wave->format.channels != 2)
        return out;
    const size_t window = static_cast<size_t>(wave->format.sampleRate / 10) * 2;
    double energy = 0;
    size_t counted = 0;
    for (size_t start = 0; start + window <= wave->samples.size(); start += window) {
        double e = 0;
        for (size_t i = start; i < start + window; ++i)
            e += double(wave->samples[i]) * wave->samples[i];
        // Quieter than -60 dBFS is silence between sounds.
        if (e / double(window) > 1e-6) {
            energy += e;
            counted += window;
            ++out.activeWindows;
        }
    }
    for (float v : wave->samples)
        out.fullScale += v >= 32767.0f / 32768.0f || v <= -1.0f;
    if (counted)
        out.activeDb = 10.0 * std::log10(energy / double(counted));
    return out;
}

TEST(AudioMixE2E, MusicAndEffectsSitWithin10DbAndNothingClips)
{
    if (CMusicPlayer::FindSoundFont().empty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    const fs::path dir = fs::path(::testing::TempDir()) / ("brassy_mix_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = MakeProgramHome(dir / "home");
    const fs::path config = home / "data" / "config.xml";

    // A first run writes the default configuration.
    fs::remove(config);
    ASSERT_EQ(RunBrassyScript(home, dir, "100 quit\n", "defaults").exitCode, 0);
    std::ifstream in(config);
    const std::string defaults((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(defaults.find("<MidiVolume>"), std::string::npos);

    // Each source alone at its default volume (the other one silenced), then
    // both together exactly as a new player hears them.
    auto capture = [&](const std::string& tag, const std::string& silence) {
        std::string text = defaults;
        if (!silence.empty())
            text = std::regex_replace(text, std::regex("<" + silence + ">[0-9]+<"), "<" + silence + ">0<");
        std::ofstream(config) << text;
        const fs::path wav = dir / (tag + ".wav");
        const auto run = RunBrassyScript(home, dir, TitleAndARound(), tag, "7",
                                         [&] { setenv("BRASSY_AUDIO_WAV", wav.c_str(), 1); });
        EXPECT_EQ(run.exitCode, 0) << tag;
        return Measure(wav);
    };
    const SLoudness music = capture("music", "FXVolume");
    const SLoudness effects = capture("effects", "MidiVolume");
    const SLoudness both = capture("both", "");

    ASSERT_GT(music.activeWindows, 200) << "the music hardly played";
    ASSERT_GT(effects.activeWindows, 20) << "hardly an effect sounded";
    EXPECT_LE(std::fabs(music.activeDb - effects.activeDb), 10.0)
        << "music " << music.activeDb << " dBFS, effects " << effects.activeDb << " dBFS";
    EXPECT_EQ(both.fullScale, 0);
    EXPECT_EQ(music.fullScale + effects.fullScale, 0);
    fs::remove_all(dir);
}

}  // namespace
