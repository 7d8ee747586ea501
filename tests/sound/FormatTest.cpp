// Volume arithmetic and the checks on WAV and MIDI data.

#include "SoundFixtures.h"

#include "sound/MidiFile.h"
#include "sound/Volume.h"
#include "sound/WaveData.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>

using namespace soundtest;

// ---------------------------------------------------------------- volumes

TEST(Volume, TableAndMusicMapping)
{
    // Both results are hundredths of a decibel. The rows fit music = table * 2.2 + 2000, rounded:
    // 50 percent gives -1000 * 2.2 + 2000 = -200. Percentages outside 0 to 100 are clamped, so 150
    // acts as 100 and -5 as 0.
    struct Case {
        int percent, table, music;
    };
    const Case cases[] = {
        {0, -10000, -20000}, {1, -6644, -12617}, {25, -2000, -2400}, {50, -1000, -200},
        {100, 0, 2000},      {150, 0, 2000},     {-5, -10000, -20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(sound::VolumeToMillibels(c.percent), c.table);
        EXPECT_EQ(sound::MusicVolumeToMillibels(c.percent), c.music);
    }
}

TEST(Volume, MillibelsBecomeLinearGain)
{
    // The gain is 10 to the power of millibels / 2000, so -2000 gives 0.1 and +2000 amplifies
    // tenfold.
    EXPECT_FLOAT_EQ(sound::MillibelsToGain(0), 1.0f);
    EXPECT_FLOAT_EQ(sound::MillibelsToGain(-2000), 0.1f);
    EXPECT_NEAR(sound::MillibelsToGain(-602), 0.5f, 1e-4f);  // half amplitude is about -6 dB
    EXPECT_FLOAT_EQ(sound::MillibelsToGain(2000), 10.0f);
    // The formula would still give 0.00001 here; the exact comparison demands true silence from
    // -10000 down.
    EXPECT_EQ(sound::MillibelsToGain(-10000), 0.0f);
    EXPECT_EQ(sound::MillibelsToGain(-20000), 0.0f);
}

// ---------------------------------------------------------------- WAV

namespace {

using Edit = std::function<void(std::vector<uint8_t>&)>;

// Overwrites two bytes in place, low byte first as WAV stores them. Both must already exist, since
// the index is not checked.
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The low half goes first, so 18 becomes the bytes 18, 0, 0, 0.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

}  // namespace

TEST(WaveData, AcceptsExactlyTheOneLayout)
{
    struct Case {
        const char* name;
        Edit edit;
        bool accepted;
    };
    // Offsets point into the 44-byte header: channels at 22, sample rate at 24, block align at 32,
    // bits per sample at 34, data size at 40. The three-channel and 24-bit rows also set a
    // matching block align (6 and 3), so that the mismatch check cannot be what rejects them.
    const Case cases[] = {
        {"good file", [](auto&) {}, true},
        {"format tag is not looked at", [](auto& b) { Set16(b, 20, 3); }, true},
        {"byte rate is not looked at", [](auto& b) { Set32(b, 28, 7); }, true},
        {"bytes after the data", [](auto& b) { b.insert(b.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0}); }, true},
        {"format chunk of 18 bytes",
         [](auto& b) {
             // The two extra bytes go in at 36, where a 16-byte format chunk ends, so the chunk
             // really has its declared 18 bytes and only the unusual size is left to refuse.
             Set32(b, 16, 18);
             b.insert(b.begin() + 36, {0, 0});
         },
         false},
        {"chunk between fmt and data",
         [](auto& b) { b.insert(b.begin() + 36, {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'}); }, false},
        {"not RIFF", [](auto& b) { b[3] = 'X'; }, false},
        {"not WAVE", [](auto& b) { b[11] = 'F'; }, false},
        {"no fmt chunk", [](auto& b) { b[15] = '_'; }, false},
        {"no data chunk", [](auto& b) { b[36] = 'D'; }, false},
        {"data shorter than declared", [](auto& b) { b.pop_back(); }, false},
        {"header cut short", [](auto& b) { b.resize(30); }, false},
        {"no channels", [](auto& b) { Set16(b, 22, 0); }, false},
        {"three channels", [](auto& b) { Set16(b, 22, 3); Set16(b, 32, 6); }, false},
        {"24-bit samples", [](auto& b) { Set16(b, 34, 24); Set16(b, 32, 3); }, false},
        {"block align does not match", [](auto& b) { Set16(b, 32, 4); }, false},
        {"sample rate 0", [](auto& b) { Set32(b, 24, 0); }, false},
        {"empty data", [](auto& b) { Set32(b, 40, 0); b.resize(44); }, false},
        {"size field far beyond the file", [](auto& b) { Set32(b, 40, 0xFFFFFFF0u); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so one edit never carries over into the next.
        std::vector<uint8_t> bytes = Wave16(Ramp(8, 1000));
        c.edit(bytes);
        EXPECT_EQ(sound::DecodeWave(bytes.data(), bytes.size()) != nullptr, c.accepted);
        size_t at = 0;
        // Stands in for a file: it hands out at most what is left, moves on by that much and
        // returns the count, which falls short at the end and is then 0. ReadWave is not told the
        // total size, so a data size beyond the file can only show as a short read.
        auto read = [&](uint8_t* buffer, size_t count) {
            size_t n = std::min(count, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
            at += n;
            return n;
        };
        // Both entry points must give the same verdict on the same bytes.
        EXPECT_EQ(sound::ReadWave(read) != nullptr, c.accepted);
    }
}

TEST(WaveData, DecodesEightAndSixteenBitSamples)
{
    // Four samples in two channels make two frames of 4 bytes, 8 bytes in all. Samples are divided
    // by 32768: 16384 becomes 0.5 and -32768 exactly -1.
    auto wave16 = Wave16({16384, -32768, 0, 8192}, 2, 22050);
    auto w = sound::DecodeWave(wave16.data(), wave16.size());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->format.channels, 2);
    EXPECT_EQ(w->format.sampleRate, 22050);
    EXPECT_EQ(w->frames, 2);
    EXPECT_EQ(w->Bytes(), 8u);
    EXPECT_EQ(w->samples, (std::vector<float>{0.5f, -1.0f, 0.0f, 0.25f}));

    // 8-bit: unsigned around 128; an odd trailing byte is no whole frame.
    auto wave8 = Wave16({}, 1, 8000);
    // Starts from a header without samples and makes it 8-bit mono: block align 1, 8 bits, 3 data
    // bytes. The appended bytes must match that declared size. Decoding is (byte - 128) / 128, so
    // 192 becomes 0.5 and 0 becomes -1.
    Set16(wave8, 32, 1);
    Set16(wave8, 34, 8);
    Set32(wave8, 40, 3);
    wave8.insert(wave8.end(), {192, 128, 0});
    w = sound::DecodeWave(wave8.data(), wave8.size());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->samples, (std::vector<float>{0.5f, 0.0f, -1.0f}));
}

// ---------------------------------------------------------------- MIDI

TEST(MidiFile, ChecksTrackEvents)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> track;
        bool accepted;
    };
    // Each event starts with a delta time of seven bits per byte: 0x83 0x60 is 3 * 128 + 96 = 480
    // ticks, and four bytes is the longest accepted. With running status the pair 60, 0 reuses the
    // note-on status 0x90, its velocity 0 ending the note. The end-of-track event may be missing,
    // but the piece must have some length.
    const Case cases[] = {
        {"note and end of track", {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, true},
        {"running status", {0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, true},
        {"no end-of-track event", {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}, true},
        {"system exclusive", {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0}, true},
        {"data byte without status", {0x00, 60, 100, 0x83, 0x60, 0x80, 60, 0}, false},
        {"meta event running off the track", {0x00, 0x90, 60, 100, 0x10, 0xFF, 0x01, 0x10, 'a'}, false},
        {"delta time of five bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}, false},
        {"piece of length zero", {0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, false},
        {"event cut short", {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60}, false},
        {"system common message", {0x00, 0xF2, 0x00, 0x00, 0x10, 0x90, 60, 100}, false},
        {"data byte with the top bit", {0x00, 0x90, 60, 0xE4, 0x10, 0x80, 60, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets the same wrapping, so a refusal comes from the track bytes alone.
        std::vector<uint8_t> bytes = MidiWithTrack(c.track);
        EXPECT_EQ(sound::CheckMidi(bytes.data(), bytes.size()), c.accepted);
    }
}

TEST(MidiFile, ChecksHeaderAndChunks)
{
    struct Case {
        const char* name;
        Edit edit;
        bool accepted;
    };
    // Numbers here are high byte first, so small values sit in the later byte: 7 ends the header
    // length, 9 the format, 11 the track count, 21 the track length. Bytes 12 and 13 hold the
    // division; 0xE7 sets its top bit, which marks time code. The header ends at 14, where the
    // foreign chunk goes in.
    const Case cases[] = {
        {"good file", [](auto&) {}, true},
        {"not MThd", [](auto& b) { b[0] = 'X'; }, false},
        {"longer header", [](auto& b) { b[7] = 8; }, false},
        {"format 3", [](auto& b) { b[9] = 3; }, false},
        {"no tracks", [](auto& b) { b[11] = 0; }, false},
        {"more tracks than chunks", [](auto& b) { b[11] = 2; }, false},
        {"time code division", [](auto& b) { b[12] = 0xE7; }, false},
        {"zero division", [](auto& b) { b[12] = 0; b[13] = 0; }, false},
        {"track longer than the file", [](auto& b) { b[21] = static_cast<uint8_t>(b[21] + 1); }, false},
        {"foreign chunk before the track",
         [](auto& b) { b.insert(b.begin() + 14, {'X', 'X', 'X', 'X', 0, 0, 0, 0}); }, false},
        {"cut short", [](auto& b) { b.resize(b.size() - 3); }, false},
        {"only a header", [](auto& b) { b.resize(14); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Midi(2, 240);
        c.edit(bytes);
        EXPECT_EQ(sound::CheckMidi(bytes.data(), bytes.size()), c.accepted);
    }
    sound::MidiInfo info;
    std::vector<uint8_t> bytes = Midi(3, 240);
    // The info argument is optional; the tables above call CheckMidi without it.
    ASSERT_TRUE(sound::CheckMidi(bytes.data(), bytes.size(), &info));
    EXPECT_EQ(info.tracks, 1);
    EXPECT_EQ(info.division, 480);
    // Three notes of 240 ticks each, end to end, make 720.
    EXPECT_EQ(info.lengthTicks, 720u);
}
