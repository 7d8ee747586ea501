// The sound effects of the data tree: each one must be in exactly the WAV
// layout the sound layer accepts (RIFF, WAVE, a 16-byte "fmt " chunk directly
// followed by "data"), and must actually sound: audible, not clipped.

#include "sound/WaveData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Parses each sound effect with a small reader of its own, measures the result, then gives the
// same file to sound::DecodeWave and compares rate and frame count. ReadWave checks the header and
// fills a Wave, and the parameterized test takes length, peak and RMS from its samples. A further
// test looks at the rate of the shot sound alone. Le32 and Le16 do no bounds check, so the caller
// must first know that the bytes are there.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24));
}

uint16_t Le16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

struct Wave {
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
    std::vector<int> samples; // 16-bit values, all channels interleaved
};

// Fills w and returns true, or returns false with the reason in why. A file that can't be opened
// leaves d empty and fails the size check. On a late failure the header fields of w are already
// set, but samples is still empty.
bool ReadWave(const std::string& path, Wave& w, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tag = [&](size_t at, const char* t) { return d.size() >= at + 4 && std::equal(t, t + 4, d.begin() + at); };
    // Comes first because the fixed offsets read below, up to byte 43, all lie inside these 44
    // bytes.
    if (d.size() < 44) {
        why = "shorter than the 44-byte header";
        return false;
    }
    if (!tag(0, "RIFF") || !tag(8, "WAVE") || !tag(12, "fmt ") || !tag(36, "data")) {
        why = "chunk identifiers out of place";
        return false;
    }
    if (Le32(d, 16) != 16) {
        why = "format chunk is not 16 bytes";
        return false;
    }
    w.channels = Le16(d, 22);
    w.rate = static_cast<int>(Le32(d, 24));
    w.blockAlign = Le16(d, 32);
    w.bits = Le16(d, 34);
    uint32_t n = Le32(d, 40);
    // The data must fill the rest of the file exactly, so trailing chunks are refused. With 1000
    // data bytes the file is 1044 long, and the RIFF size below must be 1036, as it leaves out the
    // first 8 bytes.
    if (n != d.size() - 44) {
        why = "data size " + std::to_string(n) + " does not match the file";
        return false;
    }
    if (Le32(d, 4) != d.size() - 8) {
        why = "RIFF size does not match the file";
        return false;
    }
    // The order matters: once channels is 1 or 2 and blockAlign is twice that, the modulo can't
    // divide by zero.
    if (w.bits != 16 || w.channels < 1 || w.channels > 2 || w.blockAlign != w.channels * 2 || n % w.blockAlign) {
        why = "not 16-bit PCM with a matching block align";
        return false;
    }
    // The cast to int16_t brings back the sign: the bytes FF FF read as 65535 and become -1.
    for (size_t i = 44; i + 1 < d.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(Le16(d, i)));
    return true;
}

struct SoundCase {
    const char* file;
    double minSeconds;
    double maxSeconds;
};

// Readable test names in failure reports.
void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.file;
}

class SoundFile : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, IsAcceptedPcmThatIsAudibleAndUnclipped)
{
    const SoundCase& sc = GetParam();
    Wave w;
    std::string why;
    ASSERT_TRUE(ReadWave(std::string(BRASSY_HOME_DIR) + "/sfx/" + sc.file, w, why)) << sc.file << ": " << why;
    EXPECT_GE(w.rate, 8000);
    EXPECT_LE(w.rate, 48000);

    // Samples of all channels are counted together, so 44100 values in stereo at 22050 Hz last 1
    // second.
    double seconds = static_cast<double>(w.samples.size()) / w.channels / w.rate;
    EXPECT_GE(seconds, sc.minSeconds) << sc.file;
    EXPECT_LE(seconds, sc.maxSeconds) << sc.file;

    int peak = 0;
    double energy = 0;
    for (int s : w.samples) {
        peak = std::max(peak, std::abs(s));
        // A square can reach 2^30, so an int sum could overflow at the second full-scale sample.
        energy += static_cast<double>(s) * s;
    }
    double rms = std::sqrt(energy / static_cast<double>(w.samples.size()));
    EXPECT_LT(peak, 32000) << sc.file << " clips";
    EXPECT_GT(peak, 32768 / 3) << sc.file << " is too quiet";
    // The peak alone can't show this, as one loud sample would satisfy it; the RMS must exceed
    // 983.04.
    EXPECT_GT(rms, 32768 * 0.03) << sc.file << " is mostly silence";
    // And the sound layer's own loader takes it, with every frame.
    std::ifstream in(std::string(BRASSY_HOME_DIR) + "/sfx/" + sc.file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = sound::DecodeWave(bytes.data(), bytes.size());
    ASSERT_NE(decoded, nullptr) << sc.file;
    EXPECT_EQ(decoded->format.sampleRate, w.rate);
    EXPECT_EQ(static_cast<size_t>(decoded->frames), w.samples.size() / static_cast<size_t>(w.channels));

    // No click at either end: the first and last samples are near zero.
    EXPECT_LT(std::abs(w.samples.front()), 1000) << sc.file;
    EXPECT_LT(std::abs(w.samples.back()), 1000) << sc.file;
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundFile,
                         testing::Values(SoundCase{"shootnote.wav", 0.05, 0.5}, SoundCase{"extralife.wav", 0.5, 3.0},
                                         SoundCase{"extrawand.wav", 0.5, 3.0}, SoundCase{"collectnote.wav", 0.05, 0.5},
                                         SoundCase{"playerdive.wav", 0.2, 1.5}, SoundCase{"playerdie.wav", 0.5, 3.0},
                                         SoundCase{"monsterhit.wav", 0.1, 1.0}, SoundCase{"eatmonster.wav", 0.1, 1.0},
                                         SoundCase{"freeze.wav", 0.3, 2.0}, SoundCase{"pickup.wav", 0.1, 1.0},
                                         SoundCase{"levelstart.wav", 0.5, 3.0},
                                         SoundCase{"levelcomplete.wav", 0.5, 3.0},
                                         SoundCase{"gameover.wav", 0.8, 4.0}),
                         [](const testing::TestParamInfo<SoundCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension goes with its dot: shootnote.wav gives shootnote.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ShootNoteSound, NativeRateSitsInTheRandomPlaybackBand)
{
    // The game replays the shot at 10000 + rand() % 4000 Hz; recorded at a
    // rate inside that band, it varies around its written pitch instead of
    // always sounding an octave low.
    Wave w;
    std::string why;
    ASSERT_TRUE(ReadWave(std::string(BRASSY_HOME_DIR) + "/sfx/shootnote.wav", w, why)) << why;
    EXPECT_GE(w.rate, 10000);
    // Strictly below 14000, because rand() % 4000 is at most 3999 and the highest playback rate is
    // 13999 Hz.
    EXPECT_LT(w.rate, 14000);
}

} // namespace
